#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grammar/expression_grammar.hpp"
#include "peg/error_report.hpp"
#include "peg/peg_tree.hpp"

namespace {

using expression = peg_trees::recognizer_grammar;

template <class Rule, class Base = peg::no_tree>
peg::error_report report_of(const char* text, std::span<const peg::terminal_name> names = {}) {
  peg::error_context<Base> context;
  return peg::report_error<Rule>(text, std::strlen(text), context, names);
}

struct report_case {
  const char* name;
  const char* text;
  std::size_t offset;
  std::vector<std::string> expected;
};

class expression_report : public ::testing::TestWithParam<report_case> {};

// The expression grammar's whole text (expr spacing end), derived by hand: after an integer its
// digits, '*' and the additive operators may follow; inside parentheses also ')'; spacing is
// never expected.
TEST_P(expression_report, offset_and_expected_set) {
  const report_case& c = GetParam();
  const peg::error_report report = report_of<expression::whole_text>(c.text);
  EXPECT_EQ(report.offset, c.offset);
  EXPECT_EQ(report.expected, c.expected);
  EXPECT_EQ(report.reason, peg::error_reason::missing_token);
}

INSTANTIATE_TEST_SUITE_P(
    cases, expression_report,
    ::testing::Values(report_case{"empty", "", 0, {"[0-9]", "'('"}},
                      report_case{"operand_missing", "1+", 2, {"[0-9]", "'('"}},
                      report_case{"unclosed", "2*(3+5", 6, {"[0-9]", "'*'", "[+\\-]", "')'"}},
                      report_case{"after_spacing", "12 x", 3, {"end of text"}},
                      report_case{
                          "one_parenthesis_too_many", "(1))", 3, {"'*'", "[+\\-]", "end of text"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A name table renames terminals, hides those named null, and merges terminals of one name.
TEST(error_report, names_from_the_table_replace_hide_and_merge) {
  const peg::terminal_name names[] = {
      peg::name_terminal<peg::range_run<'0', '9'>>("an operand"),
      peg::name_terminal<peg::one<'('>>("an operand"),
      peg::name_terminal<peg::one<'*'>>(nullptr),
  };
  const peg::error_report report = report_of<expression::whole_text>("2*(3+5", names);
  EXPECT_EQ(report.expected, (std::vector<std::string>{"an operand", "[+\\-]", "')'"}));
}

// Look-aheads: what their operand reads is not noted, and a failed look-ahead is the item
// expected where it stands.
struct keyword {
  struct text : peg::seq<peg::literal<"if">, peg::not_at<peg::ranges<'a', 'z'>>, peg::one<' '>> {};
};
struct guarded {
  struct text : peg::seq<peg::at<peg::literal<"abc">>, peg::one<'a'>, peg::one<'z'>> {};
};

TEST(error_report, a_failed_not_at_is_expected_as_its_negation) {
  const peg::error_report report = report_of<keyword::text>("ifx");
  EXPECT_EQ(report.offset, 2U);
  EXPECT_EQ(report.expected, std::vector<std::string>{"not [a-z]"});
}

TEST(error_report, a_failed_at_is_expected_where_it_stands_not_where_its_operand_failed) {
  const peg::error_report report = report_of<guarded::text>("abd");
  EXPECT_EQ(report.offset, 0U);
  EXPECT_EQ(report.expected, std::vector<std::string>{R"("abc")"});
}

TEST(error_report, bytes_a_look_ahead_read_count_for_nothing) {
  const peg::error_report report = report_of<guarded::text>("abcz");
  EXPECT_EQ(report.offset, 1U);
  EXPECT_EQ(report.expected, std::vector<std::string>{"'z'"});
}

// Spellings of every kind of terminal and of a look-ahead's operand.
template <class Terminal>
std::string spelling_of() {
  return peg::name_terminal<Terminal>("").spelling;
}

TEST(error_report, terminals_are_spelled_in_the_grammar_notation) {
  const std::pair<std::string, std::string> spellings[] = {
      {spelling_of<peg::one<'}'>>(), "'}'"},
      {spelling_of<peg::one<'\''>>(), R"('\'')"},
      {spelling_of<peg::one<'a', 'c', 'b'>>(), "[a-c]"},
      {spelling_of<peg::ranges<'a', 'f', '0', '9', '_'>>(), "[0-9_a-f]"},
      {spelling_of<peg::lookup<'\t', '\n', ' ', ' '>>(), "[\\t\\n ]"},
      {spelling_of<peg::range_run<']', '^'>>(), "[\\]\\^]"},
      {spelling_of<peg::word_run<0x20, 0x7F, '"', '\\'>>(), "[ !#-[\\]-\\x7F]"},
      {spelling_of<peg::lookup_run<0x80, 0xBF>>(), "[\\x80-\\xBF]"},
      {spelling_of<peg::indent_run<' ', '\n', '\r', '\t'>>(), R"([\t\n\r ])"},
      {spelling_of<peg::literal<"say \"hi\"">>(), R"("say \"hi\"")"},
      {spelling_of<peg::end_of_text>(), "end of text"},
      {spelling_of<peg::any>(), "any character"},
      {spelling_of<peg::at<peg::seq<peg::one<'a'>, peg::opt<peg::one<'b'>>>>>(), "('a' 'b'?)"},
  };
  for (const auto& [spelled, expected] : spellings) {
    EXPECT_EQ(spelled, expected);
  }
}

// The report in the compilers' form, with the source line and a caret under the column.
struct written_case {
  const char* name;
  std::string text;
  std::size_t offset;
  std::string written;
};

class written_report : public ::testing::TestWithParam<written_case> {};

TEST_P(written_report, names_position_message_line_and_caret) {
  const written_case& c = GetParam();
  peg::error_report report;
  report.offset = c.offset;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < c.offset; ++i) {
    if (c.text[i] == '\n') {
      ++report.line;
      line_start = i + 1;
    }
  }
  report.column = c.offset - line_start + 1;
  report.expected = {"','", "']'"};
  std::ostringstream out;
  peg::write_error(out, "in.json", c.text, report);
  EXPECT_EQ(out.str(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    cases, written_report,
    ::testing::Values(
        written_case{"first_line", "[1 2]", 3,
                     "in.json:1:4: error: expected ',' or ']'\n[1 2]\n   ^\n"},
        written_case{"later_line_with_crlf_and_tab", "[\r\n\t1 2]\r\n", 6,
                     "in.json:2:4: error: expected ',' or ']'\n\t1 2]\n\t  ^\n"},
        written_case{"at_the_end", "[1", 2, "in.json:1:3: error: expected ',' or ']'\n[1\n  ^\n"},
        written_case{"control_bytes_and_utf8", "[\"\x01\xc3\xa9\" 2]", 7,
                     "in.json:1:8: error: expected ',' or ']'\n[\".\xc3\xa9\" 2]\n      ^\n"},
        // U+009B, a C1 control that terminals take as the start of an escape sequence: both its
        // bytes are shown as '.', one column each.
        written_case{"c1_control", "[\"\xc2\x9b\" 2]", 6,
                     "in.json:1:7: error: expected ',' or ']'\n[\"..\" 2]\n      ^\n"},
        // A sequence cut short, an overlong form and a stray continuation byte: a '.' a byte;
        // the well-formed euro sign after them is kept, one column.
        written_case{"ill_formed_utf8", "[\"\xe2\x82\xc0\xaf\xe2\x82\xac\" 2]", 11,
                     "in.json:1:12: error: expected ',' or ']'\n[\"....\xe2\x82\xac\" 2]\n"
                     "         ^\n"},
        written_case{"long_line_cut_around_the_column",
                     "[" + std::string(100, '1') + " " + std::string(100, '2') + "]", 102,
                     "in.json:1:103: error: expected ',' or ']'\n..." + std::string(59, '1') + " " +
                         std::string(60, '2') + "...\n" + std::string(63, ' ') + "^\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What error messages show of a name or a quoted text: controls (C0, DEL, C1) and every byte
// of ill-formed UTF-8 (RFC 3629: overlong forms, surrogates, code points past U+10FFFF, cut or
// stray sequences) become '.'; printable ASCII and well-formed characters stay.
struct printable_case {
  const char* name;
  std::string text;
  std::string shown;
};

class printable_text : public ::testing::TestWithParam<printable_case> {};

TEST_P(printable_text, replaces_controls_and_ill_formed_bytes) {
  EXPECT_EQ(peg::printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    error_report, printable_text,
    ::testing::Values(printable_case{"ascii", "dir/in put.json", "dir/in put.json"},
                      printable_case{"c0_and_del", "a\x1b[2Jb\tc\x7f\nd", "a.[2Jb.c..d"},
                      printable_case{"c1_controls", "\xc2\x80x\xc2\x9by\xc2\x9f", "..x..y.."},
                      printable_case{"first_after_c1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
                      printable_case{"three_and_four_bytes", "\xe2\x82\xac\xf0\x9f\x98\x80",
                                     "\xe2\x82\xac\xf0\x9f\x98\x80"},
                      printable_case{"overlong", "\xc0\xaf\xe0\x80\xaf", "....."},
                      printable_case{"surrogate", "\xed\xa0\x80", "..."},
                      printable_case{"past_u10ffff", "\xf4\x90\x80\x80", "...."},
                      printable_case{"cut_at_the_end", "x\xe2\x82", "x.."},
                      printable_case{"stray_continuation", "\x80\xbf", ".."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Lines of one length, each its bytes of 'x' ended by a break, so that an offset's line and
// column follow by division. The lengths put every break in one lane of the counter's byte-wide
// sums (16), fill those sums past a byte's range (1: a break at every byte), and straddle the
// counter's blocks of 4080 bytes (4079, 4081, 17); the offsets fall at, before and after block
// ends and inside the tail that the blocks leave.
struct line_case {
  std::size_t line_length;  // with its break
  std::size_t offset;
};

class report_line_and_column : public ::testing::TestWithParam<line_case> {};

TEST_P(report_line_and_column, follow_from_the_line_length) {
  const auto [line_length, offset] = GetParam();
  std::string text;
  while (text.size() < offset + line_length) {
    text.append(line_length - 1, 'x');
    text.push_back('\n');
  }
  const auto [line, column] = peg::detail::line_and_column(text, offset);
  EXPECT_EQ(line, offset / line_length + 1);
  EXPECT_EQ(column, offset % line_length + 1);
}

INSTANTIATE_TEST_SUITE_P(error_report, report_line_and_column,
                         ::testing::Values(line_case{1, 0}, line_case{1, 4079}, line_case{1, 4080},
                                           line_case{1, 12345}, line_case{16, 4080},
                                           line_case{16, 4095}, line_case{16, 3 * 4080 + 7},
                                           line_case{17, 4080}, line_case{17, 9000},
                                           line_case{4079, 4080}, line_case{4081, 4080},
                                           line_case{4081, 8161}, line_case{100000, 99999}));
