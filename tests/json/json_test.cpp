// The JSON grammar: what it accepts and rejects (the recognizer and both tree builders on every
// case), where and why it rejects a text, the trees it builds, and the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/json_grammar.hpp"
#include "json/json_rule_ids.hpp"
#include "json/json_rule_names.hpp"
#include "peg/error_report.hpp"
#include "tree_dump.hpp"

namespace {

namespace json = peg_trees::json;
using namespace std::string_literals;

// Kind and span of every node, as in "array[0,5)(number[1,2) number[3,4))".
std::string dump(const peg::compact_node* node, const char* text) {
  return peg_trees::testing::dump_chain(node, text, json::rule_names);
}

struct verdict_case {
  const char* name;
  std::string text;
  bool valid;
};

class json_verdict : public ::testing::TestWithParam<verdict_case> {};

// Recognizer, syntax-tree builder and parse-tree builder agree with the expected verdict, and a
// rejected text leaves no tree behind.
TEST_P(json_verdict, every_variant_agrees) {
  const verdict_case& c = GetParam();
  const char* const text = c.text.c_str();
  EXPECT_EQ(json::recognize(text, c.text.size()), c.valid);
  for (const bool syntax : {true, false}) {
    json::tree_context context;
    const bool built = syntax ? json::build_syntax_tree(text, c.text.size(), context)
                              : json::build_parse_tree(text, c.text.size(), context);
    EXPECT_EQ(built, c.valid) << (syntax ? "syntax tree" : "parse tree");
    EXPECT_EQ(context.root() != nullptr, c.valid);
    EXPECT_EQ(
        peg::detail::tree_access::tail(context) == peg::detail::tree_access::root_link(context),
        !c.valid);
  }
}

const verdict_case verdict_cases[] = {
    {"empty_object", "{}", true},
    {"empty_array", "[]", true},
    {"scalars_at_top_level", "\"a\"", true},
    {"number_at_top_level", "-0", true},
    {"literals", "[true,false,null]", true},
    {"nested_members", R"({"a":{"b":[1,{"c":null}]},"d":""})", true},
    {"every_whitespace", " \t\r\n[ \t\r\n1 \t\r\n, \t\r\n2 \t\r\n] \t\r\n", true},
    {"number_forms", "[0,-0,1,-12,0.5,-0.0e0,1E5,1e+5,1e-5,12.34E-56]", true},
    {"every_escape", R"(["\" \\ \/ \b \f \n \r \t \u00e9 \uD834\uDD1E \uABCD"])", true},
    {"lone_surrogate_escape", R"(["\uD800"])", true},
    {"delete_character_unescaped", "[\"\x7f\"]", true},
    {"two_byte_utf8", "[\"\xc2\x80\xdf\xbf\"]", true},
    {"three_byte_utf8", "[\"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\"]", true},
    {"four_byte_utf8", "[\"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"]", true},
    {"utf8_in_key", "{\"\xe6\x97\xa5\":1}", true},
    {"empty_text", "", false},
    {"only_whitespace", " ", false},
    {"two_values", "1 2", false},
    {"trailing_comma_in_array", "[1,]", false},
    {"trailing_comma_in_object", R"({"a":1,})", false},
    {"leading_comma", "[,1]", false},
    {"missing_colon", R"({"a" 1})", false},
    {"key_not_a_string", "{1:1}", false},
    {"single_quotes", "['a']", false},
    {"unclosed_array", "[1", false},
    {"unclosed_string", "[\"a", false},
    {"leading_zero", "[01]", false},
    {"leading_plus", "[+1]", false},
    {"fraction_without_digits", "[1.]", false},
    {"fraction_without_integer", "[.5]", false},
    {"exponent_without_digits", "[1e]", false},
    {"exponent_sign_without_digits", "[1e+]", false},
    {"hexadecimal_number", "[0x10]", false},
    {"infinity", "[Infinity]", false},
    {"capitalised_literal", "[True]", false},
    {"truncated_literal", "[nul]", false},
    {"unknown_escape", R"(["\x"])", false},
    {"short_unicode_escape", R"(["\u12"])", false},
    {"non_hex_unicode_escape", R"(["\u12G4"])", false},
    {"raw_line_feed_in_string", "[\"a\nb\"]", false},
    {"raw_tab_in_string", "[\"a\tb\"]", false},
    {"vertical_tab_as_whitespace", "[\v1]", false},
    {"nul_inside_text", "[1]\0"s, false},
    {"nul_inside_string", "[\"a\0b\"]"s, false},
    {"byte_order_mark", "\xef\xbb\xbf{}", false},
    {"lone_continuation_byte", "[\"\x80\"]", false},
    {"latin1_byte", "[\"\xe9\"]", false},
    {"overlong_two_bytes", "[\"\xc0\xaf\"]", false},
    {"overlong_three_bytes", "[\"\xe0\x80\xaf\"]", false},
    {"overlong_four_bytes", "[\"\xf0\x80\x80\xaf\"]", false},
    {"encoded_surrogate", "[\"\xed\xa0\x80\"]", false},
    {"above_u10ffff", "[\"\xf4\x90\x80\x80\"]", false},
    {"five_byte_form", "[\"\xf8\x88\x80\x80\x80\"]", false},
    {"truncated_sequence", "[\"\xe6\x97\"]", false},
    {"utf8_outside_string", "[\xc3\xa9]", false},
};

INSTANTIATE_TEST_SUITE_P(cases, json_verdict, ::testing::ValuesIn(verdict_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct report_case {
  const char* name;
  std::string text;
  std::size_t offset;
  std::size_t line;
  std::size_t column;
  std::vector<std::string> expected;
  peg::error_reason reason = peg::error_reason::missing_token;
};

class json_report : public ::testing::TestWithParam<report_case> {};

// JSON's report pass keeps its rules folded into the recursion points; this base makes each rule
// a function of its own (peg::rule_calls), as the default error context does.
struct rule_calling_context : json::recognizer_context {
  static constexpr bool peg_rule_calls = true;
};
static_assert(!peg::rule_calls<peg::error_context<json::recognizer_context>>);
static_assert(peg::rule_calls<peg::error_context<rule_calling_context>>);
static_assert(peg::rule_calls<peg::error_context<>>);

// The report of a pass with rule calls, named as json::report_error names the terminals.
peg::error_report report_with_rule_calls(const std::string& text) {
  using grammar = json::json_grammar<peg::recognize>;
  const peg::terminal_name names[] = {
      peg::name_terminal<grammar::blank>(nullptr),
      peg::name_terminal<grammar::plain>(nullptr),
      peg::name_terminal<grammar::utf8_lead>(nullptr),
  };
  peg::error_context<rule_calling_context> context;
  return peg::report_error<grammar::text>(peg::terminated_text(text.c_str(), text.size()), context,
                                          names);
}

// The offset is that of the first byte that no JSON text can continue with; the expected set
// lists, in the grammar's order, the tokens that could have come there, derived by hand from
// RFC 8259 (whitespace and a string's plain characters left out). A pass whose rules are calls
// reports the same.
TEST_P(json_report, points_at_the_first_offending_byte_and_says_what_could_come) {
  const report_case& c = GetParam();
  for (const bool calls : {false, true}) {
    const peg::error_report report =
        calls ? report_with_rule_calls(c.text) : json::report_error(c.text.c_str(), c.text.size());
    EXPECT_EQ(report.offset, c.offset) << (calls ? "rule calls" : "folded");
    EXPECT_EQ(report.line, c.line) << (calls ? "rule calls" : "folded");
    EXPECT_EQ(report.column, c.column) << (calls ? "rule calls" : "folded");
    EXPECT_EQ(report.expected, c.expected) << (calls ? "rule calls" : "folded");
    EXPECT_EQ(report.reason, c.reason) << (calls ? "rule calls" : "folded");
  }
}

// What may begin a value.
const std::vector<std::string> a_value = {R"('"')", "'-'",       "'0'",        "[1-9]",    "'{'",
                                          "'['",    R"("true")", R"("false")", R"("null")"};

const report_case report_cases[] = {
    {"valid_text_stops_at_its_end", R"({"a":[1]} )", 10, 1, 11, {}},
    {"empty_text", "", 0, 1, 1, a_value},
    {"blank_text", " \n ", 3, 2, 2, a_value},
    {"trailing_comma", "[1,]", 3, 1, 4, a_value},
    {"missing_colon", R"({"a" 1})", 5, 1, 6, {"':'"}},
    {"member_without_value", R"({"a":1,"b"})", 10, 1, 11, {"':'"}},
    {"key_not_a_string", "{1:2}", 1, 1, 2, {R"('"')", "'}'"}},
    {"object_ends_early", R"({"a":1)", 6, 1, 7, {"[0-9]", "'.'", "[Ee]", "','", "'}'"}},
    {"comma_missing", "[1 2]", 3, 1, 4, {"','", "']'"}},
    {"number_runs_on", "[12x]", 3, 1, 4, {"[0-9]", "'.'", "[Ee]", "','", "']'"}},
    {"garbage_after_value", "[1] x", 4, 1, 5, {"end of text"}},
    {"end_inside_string", "\"abc", 4, 1, 5, {R"('\\')", R"('"')"}},
    {"unknown_escape_character", R"(["\x"])", 3, 1, 4, {R"(["/\\bfnrt])", "'u'"}},
    {"bad_hex_digit", R"(["\u12G4"])", 6, 1, 7, {"[0-9A-Fa-f]"}},
    {"leading_zero", "01", 1, 1, 2, {"'.'", "[Ee]", "end of text"}},
    {"dangling_fraction_point", "[1.]", 3, 1, 4, {"[0-9]"}},
    {"dangling_exponent", "[1e]", 3, 1, 4, {"[+\\-]", "[0-9]"}},
    {"dangling_minus", "[-]", 2, 1, 3, {"'0'", "[1-9]"}},
    {"misspelt_literal", "[tru]", 4, 1, 5, {R"("true")"}},
    {"literal_broken_on_a_later_line", "[\n  true,\n  fals e]", 16, 3, 7, {R"("false")"}},
    {"null_cut_short", "[nul]", 4, 1, 5, {R"("null")"}},
    {"four_byte_sequence_cut", "[\"\xf0\x9f\x98\x41\"]", 5, 1, 6, {"[\\x80-\\xBF]"}},
    {"three_byte_sequence_cut", "[\"\xe6\x97\"]", 4, 1, 5, {"[\\x80-\\xBF]"}},
    {"encoded_surrogate", "[\"\xed\xa0\x80\"]", 3, 1, 4, {"[\\x80-\\x9F]"}},
    {"overlong_two_bytes", "[\"\xc0\xaf\"]", 2, 1, 3, {R"('\\')", R"('"')"}},
    {"invalid_utf8", "[\"ab\xff\"]", 4, 1, 5, {R"('\\')", R"('"')"}},
    {"nul_inside_text", "[1]\0 "s, 3, 1, 4, {"end of text"}, peg::error_reason::nul_byte},
    {"nul_inside_string",
     "[\"a\0b\"]"s,
     3,
     1,
     4,
     {R"('\\')", R"('"')"},
     peg::error_reason::nul_byte},
};

INSTANTIATE_TEST_SUITE_P(cases, json_report, ::testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The traced builds: the same tree as the plain ones, and a trace whose replay ends with the
// context's tree and counts, also where the whole-text check undoes a match that stopped at a NUL
// inside the text.
TEST(json_trace, replay_ends_with_the_build_for_accepted_and_undone_texts) {
  for (const std::string& text :
       {R"({"a":[1,[2]],"b":[true]})"s, "[1, [2]]\0 "s, "[1, {\"a\" 2}]"s}) {
    json::trace_context traced;
    json::tree_context plain;
    const bool valid = json::build_syntax_tree(text.c_str(), text.size(), traced);
    EXPECT_EQ(valid, json::build_syntax_tree(text.c_str(), text.size(), plain)) << text;
    peg::trace_replay replay;
    ASSERT_TRUE(replay.apply_all(traced.trace())) << text;
    EXPECT_EQ(replay.allocated_count(), traced.allocated_count()) << text;
    EXPECT_EQ(replay.free_count(), traced.free_count()) << text;
    EXPECT_EQ(replay.root() == peg::no_node, traced.root() == nullptr) << text;
    if (valid) {
      EXPECT_EQ(dump(traced.root(), text.c_str()), dump(plain.root(), text.c_str())) << text;
      EXPECT_EQ(replay.node(replay.root()).rule, traced.root()->id) << text;
    } else {
      EXPECT_EQ(replay.free_count(), replay.allocated_count()) << text;
    }
  }
}

struct tree_case {
  const char* name;
  const char* text;
  const char* parse_tree;
  const char* syntax_tree;
};

class json_trees : public ::testing::TestWithParam<tree_case> {};

// Scalars are leaves spanning their text (strings and keys with their quotes); objects, arrays and
// members are nodes. The syntax tree folds an object or array of one element into that element.
TEST_P(json_trees, nodes_and_spans) {
  const tree_case& c = GetParam();
  const std::size_t length = std::char_traits<char>::length(c.text);
  json::tree_context parse;
  ASSERT_TRUE(json::build_parse_tree(c.text, length, parse));
  EXPECT_EQ(dump(parse.root(), c.text), c.parse_tree);
  json::tree_context syntax;
  ASSERT_TRUE(json::build_syntax_tree(c.text, length, syntax));
  EXPECT_EQ(dump(syntax.root(), c.text), c.syntax_tree);
}

const tree_case tree_cases[] = {
    {"scalar", " 12 ", "number[1,3)", "number[1,3)"},
    {"empty_containers", "[{},[]]", "array[0,7)(object[1,3) array[4,6))",
     "array[0,7)(object[1,3) array[4,6))"},
    {"array_of_one_is_folded", "[true]", "array[0,6)(true[1,5))", "true[1,5)"},
    {"object_of_one_is_folded", R"({"k":null})", "object[0,10)(member[1,9)(key[1,4) null[5,9)))",
     "member[1,9)(key[1,4) null[5,9))"},
    {"members_keep_key_and_value", R"({ "a" : "x" , "b":[false,-1.5e3] })",
     "object[0,34)(member[2,11)(key[2,5) string[8,11)) member[14,32)(key[14,17) "
     "array[18,32)(false[19,24) number[25,31))))",
     "object[0,34)(member[2,11)(key[2,5) string[8,11)) member[14,32)(key[14,17) "
     "array[18,32)(false[19,24) number[25,31))))"},
};

INSTANTIATE_TEST_SUITE_P(cases, json_trees, ::testing::ValuesIn(tree_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string nested_arrays(int depth, const std::string& inside) {
  return std::string(static_cast<std::size_t>(depth), '[') + inside +
         std::string(static_cast<std::size_t>(depth), ']');
}

struct nesting_case {
  const char* name;
  int depth;
  const char* inside;
  bool valid;
};

class json_nesting : public ::testing::TestWithParam<nesting_case> {};

// Arrays and objects nest up to max_nesting levels; the level beyond is refused where it opens.
TEST_P(json_nesting, limit_holds_in_every_variant) {
  const nesting_case& c = GetParam();
  const std::string text = nested_arrays(c.depth, c.inside);
  EXPECT_EQ(json::recognize(text.c_str(), text.size()), c.valid);
  json::tree_context context;
  EXPECT_EQ(json::build_parse_tree(text.c_str(), text.size(), context), c.valid);
  if (!c.valid) {
    for (const bool calls : {false, true}) {
      const peg::error_report report =
          calls ? report_with_rule_calls(text) : json::report_error(text.c_str(), text.size());
      EXPECT_EQ(report.reason, peg::error_reason::depth_limit) << (calls ? "rule calls" : "folded");
      EXPECT_EQ(report.offset, static_cast<std::size_t>(json::max_nesting))
          << (calls ? "rule calls" : "folded");
    }
  }
}

const nesting_case nesting_cases[] = {
    {"deepest_arrays", json::max_nesting, "", true},
    {"scalar_at_the_deepest_level", json::max_nesting, "1", true},
    {"object_at_the_deepest_level", json::max_nesting - 1, "{}", true},
    {"one_array_too_deep", json::max_nesting + 1, "", false},
    {"one_object_too_deep", json::max_nesting, "{}", false},
};

INSTANTIATE_TEST_SUITE_P(cases, json_nesting, ::testing::ValuesIn(nesting_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Far more opening brackets than the limit, as a hostile text would have: refused without
// exhausting the stack, in every variant.
TEST(json_nesting_limit, hundred_thousand_open_arrays_are_refused) {
  const std::string text(100000, '[');
  EXPECT_FALSE(json::recognize(text.c_str(), text.size()));
  json::tree_context context;
  EXPECT_FALSE(json::build_syntax_tree(text.c_str(), text.size(), context));
  EXPECT_EQ(json::report_error(text.c_str(), text.size()).reason, peg::error_reason::depth_limit);
  EXPECT_EQ(report_with_rule_calls(text).reason, peg::error_reason::depth_limit);
}

}  // namespace

namespace {

// Where a three-byte UTF-8 sequence lead, second, third stops being well-formed by RFC 3629's
// table of well-formed byte sequences: the offset of its first byte that no sequence can continue
// with, or 3 when it is well-formed.
std::size_t first_bad_byte_of_three(unsigned lead, unsigned second, unsigned third) {
  const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
  const unsigned high = lead == 0xED ? 0x9F : 0xBF;
  if (second < low || second > high) {
    return 1;
  }
  return third < 0x80 || third > 0xBF ? 2 : 3;
}

// Three-byte sequences of every lead, with continuations at and beyond the edges of their
// ranges, after and before runs of well-formed ones, at every alignment within a word and with
// more or fewer than a word of text left after them: the recognizer accepts exactly the
// well-formed ones, and the report points at the first byte that breaks a sequence.
TEST(json_utf8_runs, three_byte_sequences_in_runs_at_every_alignment) {
  static constexpr std::string_view letter = "\xe3\x81\x82";  // U+3042, a free lead
  int checked = 0;
  for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
    for (const unsigned second : {0x7FU, 0x80U, 0x9FU, 0xA0U, 0xBFU, 0xC0U}) {
      for (const unsigned third : {0x7FU, 0x80U, 0xBFU}) {
        const std::size_t bad = first_bad_byte_of_three(lead, second, third);
        for (std::size_t prefix = 0; prefix < 8; ++prefix) {
          for (std::size_t before = 0; before < 4; ++before) {
            for (std::size_t after = 0; after < 3; ++after) {
              for (const char* tail : {"]", "]        "}) {
                std::string text = "[\"" + std::string(prefix, 'a');
                for (std::size_t i = 0; i < before; ++i) {
                  text += letter;
                }
                const std::size_t at = text.size();
                text += static_cast<char>(lead);
                text += static_cast<char>(second);
                text += static_cast<char>(third);
                for (std::size_t i = 0; i < after; ++i) {
                  text += letter;
                }
                text += '"';
                text += tail;
                const bool valid = bad == 3;
                ASSERT_EQ(json::recognize(text.c_str(), text.size()), valid) << text;
                if (!valid) {
                  ASSERT_EQ(json::report_error(text.c_str(), text.size()).offset, at + bad) << text;
                }
                ++checked;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(checked, 16 * 6 * 3 * 8 * 4 * 3 * 2);
}

}  // namespace
