// A combinator and a terminal written outside the runtime (examples/custom/, one file each, as
// the guide shows them) get the runtime's rollback, checks, error reports and traces from their
// declarations alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "examples/custom/exactly.hpp"
#include "examples/custom/keyword.hpp"
#include "peg/peg_tree.hpp"

namespace {

constexpr peg::rule_id digit_id = 1;
constexpr peg::rule_id code_id = 2;

template <class Build>
struct codes {
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;
  using decimal = peg::ranges<'0', '9'>;

  struct digit : leaf<digit_id, decimal> {};
  // Three digit leaves, or one digit and an 'x': the first alternative links a leaf or two
  // before it can fail.
  struct three_or_tagged : peg::choice<custom::exactly<3, digit>, peg::seq<digit, peg::one<'x'>>> {
  };
  // One leaf over three decimal characters.
  struct code : leaf<code_id, custom::exactly<3, decimal>> {};
  // Two digit leaves through a call.
  struct pair : peg::seq<peg::outlined<custom::exactly<2, digit>>, peg::end_of_text> {};
  struct command : peg::seq<custom::keyword<"select">, peg::one<' '>, code> {};
  struct statement : peg::seq<command, peg::end_of_text> {};
  // Anything but two digits at the start, then a digit.
  struct not_a_pair : peg::seq<peg::not_at<custom::exactly<2, decimal>>, decimal> {};
};

using parse_tree = codes<peg::build_parse_tree>;
using recognizer = codes<peg::recognize>;

// Leaves as their text, separated by blanks.
std::string dump(const peg::tree_node* node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    out += out.empty() ? "" : " ";
    out.append(node->begin, node->end);
    if (node->child != nullptr) {
      out += '(' + dump(node->child) + ')';
    }
  }
  return out;
}

struct build_case {
  const char* name;
  bool (*parse)(std::string_view, peg::tree_context&);
  std::string_view text;
  bool matched;
  const char* tree;
  int allocated;  // nodes the pool made: the most in use at once
};

void PrintTo(const build_case& c, std::ostream* out) {
  *out << c.name;
}

template <class Rule>
bool parse(std::string_view text, peg::tree_context& context) {
  return peg::parse<Rule>(text, context);
}

// Trees and pool counts derived by hand: a leaf that a failed alternative linked is released and
// handed out again by the next one; a combinator under a call makes its leaves once.
const build_case build_cases[] = {
    {"choice_removes_what_the_failed_combinator_linked", parse<parse_tree::three_or_tagged>, "1x",
     true, "1", 1},
    {"choice_keeps_the_combinator_that_matched", parse<parse_tree::three_or_tagged>, "123", true,
     "1 2 3", 3},
    {"failed_choice_leaves_no_node", parse<parse_tree::three_or_tagged>, "12", false, "", 2},
    {"leaf_over_the_combinator_is_one_leaf", parse<parse_tree::code>, "123", true, "123", 1},
    {"leaf_over_too_few_characters_fails", parse<parse_tree::code>, "12", false, "", 0},
    {"call_runs_the_combinator_once", parse<parse_tree::pair>, "12", true, "1 2", 2},
};

class custom_build_test : public testing::TestWithParam<build_case> {};

TEST_P(custom_build_test, builds_the_tree_of_the_runtime_rules) {
  const build_case& c = GetParam();
  peg::tree_context context;
  EXPECT_EQ(c.parse(c.text, context), c.matched);
  EXPECT_EQ(dump(context.root()), c.tree);
  EXPECT_EQ(context.allocated_count(), c.allocated);
  if (!c.matched) {
    EXPECT_EQ(context.free_count(), context.allocated_count());
  }
}

INSTANTIATE_TEST_SUITE_P(table, custom_build_test, testing::ValuesIn(build_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(custom_recognizer, matches_as_the_builders_do) {
  peg::no_tree context;
  for (const char* text : {"select 123", "SeLeCt 000"}) {
    peg::cursor at = text;
    EXPECT_TRUE(peg::parse<recognizer::statement>(at, context)) << text;
  }
  for (const char* text : {"selec 123", "select 12", "select 1234", "selectx123"}) {
    peg::cursor at = text;
    EXPECT_FALSE(peg::parse<recognizer::statement>(at, context)) << text;
  }
}

struct report_case {
  const char* name;
  std::string_view text;
  std::size_t offset;
  std::vector<std::string> expected;
};

void PrintTo(const report_case& c, std::ostream* out) {
  *out << c.name;
}

// Offsets and expected sets derived by hand: the keyword fails after the prefix it matched and
// is spelled "select"i; the combinator's characters count one by one; a failed look-ahead over
// the combinator is spelled with the combinator's own spelling.
const report_case report_cases[] = {
    {"keyword_fails_after_its_prefix", "SELEC 123", 5, {"\"select\"i"}},
    {"keyword_at_its_first_byte", "update", 0, {"\"select\"i"}},
    {"combinator_fails_at_the_character_it_lacks", "Select 12x", 9, {"[0-9]"}},
    {"text_goes_on_after_the_combinator", "select 1234", 10, {"end of text"}},
};

class custom_report_test : public testing::TestWithParam<report_case> {};

TEST_P(custom_report_test, reports_the_furthest_byte_and_the_spellings) {
  const report_case& c = GetParam();
  const std::string text(c.text);
  peg::error_context<> context;
  const peg::error_report report =
      peg::report_error<recognizer::statement>(text.c_str(), text.size(), context);
  EXPECT_EQ(report.offset, c.offset);
  EXPECT_EQ(report.expected, c.expected);
}

INSTANTIATE_TEST_SUITE_P(table, custom_report_test, testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(custom_report, look_ahead_is_spelled_by_the_combinator) {
  const std::string text = "12";
  peg::error_context<> context;
  const peg::error_report report =
      peg::report_error<recognizer::not_a_pair>(text.c_str(), text.size(), context);
  EXPECT_EQ(report.offset, 0U);
  EXPECT_EQ(report.expected, std::vector<std::string>{"not [0-9]{2}"});
}

struct rule_name {
  peg::rule_id rule_id;
  const char* name;
};
constexpr rule_name names[] = {{digit_id, "digit"}, {code_id, "code"}};

template <class Entry = parse_tree::command>
std::string trace_of(const char* text, const peg::trace_filter& filter) {
  peg::trace_context<> context;
  context.set_trace_filter(filter);
  peg::cursor at = text;
  EXPECT_TRUE(peg::parse<Entry>(at, context));
  peg::trace_replay replay;
  EXPECT_TRUE(replay.apply_all(context.trace()));
  std::ostringstream out;
  peg::print_trace(out, context.trace(), names);
  return out.str();
}

// The whole trace with every terminal, derived by hand: the command's one node is its last
// element, so the entry needs no rollback scope and runs no first character test ahead; the
// leaf's body tests three characters.
TEST(custom_trace, records_the_terminals_of_ones_own) {
  peg::trace_filter all;
  all.terminals = true;
  EXPECT_EQ(trace_of("select 123", all),
            "match terminal \"select\"i @0-6\n"
            "match terminal ' ' @6-7\n"
            "enter leaf code @7\n"
            "match terminal [0-9] @7-8\n"
            "match terminal [0-9] @8-9\n"
            "match terminal [0-9] @9-10\n"
            "acquire #0 code @7-10 new [allocated 1 free 0]\n"
            "link #0 top first\n"
            "match leaf code @7-10\n");
}

TEST(custom_trace, filters_include_and_exclude_terminals) {
  const char* const rules =
      "enter leaf code @7\n"
      "acquire #0 code @7-10 new [allocated 1 free 0]\n"
      "link #0 top first\n"
      "match leaf code @7-10\n";
  EXPECT_EQ(trace_of("select 123", peg::trace_filter{}), rules);

  peg::trace_filter blank_only;
  blank_only.include<peg::one<' '>>();
  EXPECT_EQ(trace_of("select 123", blank_only), std::string("match terminal ' ' @6-7\n") + rules);

  peg::trace_filter no_keyword_no_digits;
  no_keyword_no_digits.terminals = true;
  no_keyword_no_digits.exclude<custom::keyword<"select">>().exclude<peg::ranges<'0', '9'>>();
  EXPECT_EQ(trace_of("select 123", no_keyword_no_digits),
            std::string("match terminal ' ' @6-7\n") + rules);
}

TEST(custom_trace, failed_terminals_show_how_far_they_read) {
  peg::trace_filter keyword_only;
  keyword_only.include<custom::keyword<"select">>();
  peg::trace_context<> context;
  context.set_trace_filter(keyword_only);
  peg::cursor at = "selec";
  EXPECT_FALSE(peg::parse<parse_tree::command>(at, context));
  std::ostringstream out;
  peg::print_trace(out, context.trace(), names);
  EXPECT_EQ(out.str(), "fail terminal \"select\"i @0-5\n");
}

// A rule without a node is recorded where the filter names it, by its own name, around the
// events of what it runs.
TEST(custom_trace, records_the_rules_without_a_node_that_the_filter_names) {
  peg::trace_filter command_only;
  command_only.include_rule<parse_tree::command>();
  EXPECT_EQ(trace_of("select 123", command_only),
            "enter rule command @0\n"
            "enter leaf code @7\n"
            "acquire #0 code @7-10 new [allocated 1 free 0]\n"
            "link #0 top first\n"
            "match leaf code @7-10\n"
            "match rule command @0-10\n");

  peg::trace_context<> context;
  context.set_trace_filter(command_only);
  peg::cursor at = "select 12";
  EXPECT_FALSE(peg::parse<parse_tree::command>(at, context));
  std::ostringstream out;
  peg::print_trace(out, context.trace(), names);
  EXPECT_EQ(out.str(),
            "enter rule command @0\n"
            "enter leaf code @7\n"
            "fail leaf code @7\n"
            "fail rule command @0\n");
}

// With plain_rules every rule without a node is recorded, the entry included, without naming
// each; the end of text that closes the entry reads no byte.
TEST(custom_trace, records_every_rule_without_a_node_with_plain_rules) {
  peg::trace_filter every_rule;
  every_rule.plain_rules = true;
  EXPECT_EQ(trace_of<parse_tree::statement>("select 123", every_rule),
            "enter rule statement @0\n"
            "enter rule command @0\n"
            "enter leaf code @7\n"
            "acquire #0 code @7-10 new [allocated 1 free 0]\n"
            "link #0 top first\n"
            "match leaf code @7-10\n"
            "match rule command @0-10\n"
            "match rule statement @0-10\n");
}

}  // namespace
