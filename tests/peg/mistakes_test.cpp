// The mistakes that grammar writers make, one row each, and what the runtime does with them.
// This file is built twice, with the checked build's checks on and off: every row either
// builds the right tree, fails cleanly with the reason, or (checked build only) stops with a
// report. The mistakes that cannot compile are the compile-failure cases in tests/compile_fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "grammar/expression_grammar.hpp"
#include "peg/peg_tree.hpp"

namespace {

using peg::choice;
using peg::end_of_text;
using peg::one;
using peg::opt;
using peg::outlined;
using peg::range_run;
using peg::seq;
using peg::star;

constexpr peg::rule_id name_id = 1;
constexpr peg::rule_id item_id = 2;
constexpr peg::rule_id list_id = 3;

// Small grammars of names ([a-z]+) as a new user writes them, with no thought of rollback.
template <class Build>
struct mistakes {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  struct name : Build::template leaf<name_id, range_run<'a', 'z'>> {};

  // A dotted key or a plain one: the first alternative links a name before it misses its '.'.
  struct key : node<item_id, seq<choice<seq<name, one<'.'>, name>, name>, one<'='>, name>> {};
  // Lines ended by ';' and a last line without one: the last iteration links a name and fails.
  struct lines : node<list_id, seq<star<seq<name, one<';'>>>, name, end_of_text>> {};
  // A name with an optional suffix "=name!": the option links the name before it misses '!'.
  struct suffix : node<item_id, seq<name, opt<seq<one<'='>, name, one<'!'>>>, one<'='>, name>> {};
  // An entry rule without a node of its own that links, then fails.
  struct bare : seq<name, one<'!'>> {};
  // Left recursion: list <- list ',' name / name.
  struct list : node<list_id, choice<seq<outlined<list>, one<','>, name>, name>> {};
  // A repetition over a rule that can match the empty text, through a recursion point, where
  // the compiler cannot tell.
  struct maybe_comma : opt<one<','>> {};
  struct commas : seq<star<outlined<maybe_comma>>, end_of_text> {};
  // A terminal of one's own whose declaration says it consumes a character, while it matches
  // the empty text before a blank: under a repetition, a repetition that would never end.
  struct blank_or_nothing {
    using peg_kind = peg::kind::terminal;
    template <class Context>
    static bool match(peg::cursor& at, Context& /*context*/) noexcept {
      if (*at == ' ') {
        return true;  // the empty match, against its declaration
      }
      if (*at == '\t') {
        ++at;
        return true;
      }
      return false;
    }
  };
  struct blanks : seq<star<blank_or_nothing>, name> {};
};

using parse_tree = mistakes<peg::build_parse_tree>;
using syntax_tree = peg_trees::syntax_tree_grammar;

// A tree as text: a name as its text, any other node as its kind's name with its children.
std::string dump(const peg::tree_node* node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (!out.empty()) {
      out += ' ';
    }
    if (node->id == name_id) {
      out.append(node->begin, node->end);
      continue;
    }
    out += node->id == list_id ? "list(" : node->id == item_id ? "item(" : "node(";
    out += dump(node->child);
    out += ')';
  }
  return out;
}

struct outcome {
  bool matched;
  std::string tree;
  bool all_nodes_free;  // on failure: every node the parse made is back in the pool
  bool depth_exceeded;
  std::ptrdiff_t depth_offset;
};

template <class Rule>
outcome run(std::string_view text) {
  peg::tree_context context;
  const bool matched = peg::parse<Rule>(text, context);
  return {matched, dump(context.root()), context.allocated_count() == context.free_count(),
          context.depth_exceeded(), context.depth_exceeded_offset()};
}

struct mistake_case {
  const char* name;
  outcome (*run)(std::string_view);
  std::string text;
  outcome expected;
};

void PrintTo(const mistake_case& c, std::ostream* out) {
  *out << c.name;
}

// 100000 opening parentheses: the level past the default limit of 1000 would open after the
// 1001st parenthesis, at offset 1001 (the outermost expr is entered by peg::parse, not by a call).
const std::string deep_nesting = std::string(100000, '(') + "1" + std::string(100000, ')');

const mistake_case mistake_cases[] = {
    {"choice_whose_first_alternative_links_then_fails",
     run<parse_tree::key>,
     "a=b",
     {true, "item(a b)", true, false, -1}},
    {"dotted_key_still_matches",
     run<parse_tree::key>,
     "a.b=c",
     {true, "item(a b c)", true, false, -1}},
    {"repetition_whose_last_iteration_links_then_fails",
     run<parse_tree::lines>,
     "a;b",
     {true, "list(a b)", true, false, -1}},
    {"opt_over_a_sequence_that_links_then_fails",
     run<parse_tree::suffix>,
     "a=b",
     {true, "item(a b)", true, false, -1}},
    {"entry_rule_without_a_node_fails_after_linking",
     run<parse_tree::bare>,
     "a",
     {false, "", true, false, -1}},
    {"nesting_far_past_the_depth_limit",
     run<syntax_tree::expr>,
     deep_nesting,
     {false, "", true, true, 1001}},
    {"nul_inside_the_text_is_not_its_end",
     run<syntax_tree::whole_text>,
     std::string("1\0+2", 4),
     {false, "", true, false, -1}},
#if !PEG_CHECKED
    // Without the checks the recursion runs into the depth limit: at offset 0, as the rule
    // re-enters itself there every time.
    {"left_recursion", run<parse_tree::list>, "a,b", {false, "", true, true, 0}},
    // Without the checks an iteration that matched nothing ends the repetition.
    {"repetition_over_the_empty_text_through_a_call",
     run<parse_tree::commas>,
     ",",
     {true, "", true, false, -1}},
    // Likewise for a terminal of one's own that matches the empty text against its declaration:
    // the tab is taken, the repetition ends at the blank, and the name cannot begin there.
    {"repetition_over_a_terminal_that_matches_empty_against_its_declaration",
     run<parse_tree::blanks>,
     "\t a",
     {false, "", true, false, -1}},
#endif
};

class mistake_test : public testing::TestWithParam<mistake_case> {};

TEST_P(mistake_test, builds_the_right_tree_or_fails_cleanly) {
  const mistake_case& c = GetParam();
  const outcome got = c.run(c.text);
  EXPECT_EQ(got.matched, c.expected.matched);
  EXPECT_EQ(got.tree, c.expected.tree);
  if (!got.matched) {
    EXPECT_TRUE(got.all_nodes_free);
  }
  EXPECT_EQ(got.depth_exceeded, c.expected.depth_exceeded);
  EXPECT_EQ(got.depth_offset, c.expected.depth_offset);
}

INSTANTIATE_TEST_SUITE_P(table, mistake_test, testing::ValuesIn(mistake_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The depth limit is the context's, for every parse until it is changed.
TEST(depth_limit, is_set_per_context_and_counts_each_call) {
  const std::string three = "(((1)))";  // three calls of the recursion point
  peg::tree_context context;
  context.set_limit(3);
  EXPECT_TRUE(peg::parse<syntax_tree::expr>(three, context));
  peg::tree_context tight;
  tight.set_limit(2);
  EXPECT_FALSE(peg::parse<syntax_tree::expr>(three, tight));
  EXPECT_TRUE(tight.depth_exceeded());
  EXPECT_EQ(tight.depth_exceeded_offset(), 3);  // the third call would begin after "((("
  EXPECT_EQ(tight.root(), nullptr);
  tight.set_limit(3);
  EXPECT_TRUE(peg::parse<syntax_tree::expr>(three, tight));
  EXPECT_FALSE(tight.depth_exceeded());
}

// A limit of 0 or less allows no call at all, down to the smallest int, where a count that went
// one below would overflow: a text without a call still parses, one call fails where it begins.
class no_call_limit_test : public testing::TestWithParam<int> {};

TEST_P(no_call_limit_test, refuses_the_first_call) {
  peg::tree_context context;
  context.set_limit(GetParam());
  EXPECT_EQ(context.limit(), 0);
  EXPECT_TRUE(peg::parse<syntax_tree::expr>(std::string_view("1+2"), context));
  context.clear();
  EXPECT_FALSE(peg::parse<syntax_tree::expr>(std::string_view("2*(1)"), context));
  EXPECT_TRUE(context.depth_exceeded());
  EXPECT_EQ(context.depth_exceeded_offset(), 3);
  EXPECT_EQ(context.root(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(limits, no_call_limit_test,
                         testing::Values(0, -1, std::numeric_limits<int>::min()),
                         [](const auto& info) {
                           return info.index == 0   ? std::string("zero")
                                  : info.index == 1 ? std::string("minus_one")
                                                    : std::string("smallest_int");
                         });

#if PEG_CHECKED

struct report_case {
  const char* name;
  outcome (*run)(std::string_view);
  std::string_view text;
  const char* report;  // a regular expression the report must match
};

void PrintTo(const report_case& c, std::ostream* out) {
  *out << c.name;
}

// A matcher of one's own that links a node and then fails, while its declaration says it is a
// terminal, which links nothing.
struct links_silently {
  using peg_kind = peg::kind::terminal;

  template <class Context>
  static bool match(peg::cursor& at, Context& context) {
    peg::detail::tree_access::add_leaf(context, name_id, at, at);
    return false;
  }
};
struct silent_choice : choice<links_silently, parse_tree::name> {};

const report_case report_cases[] = {
    {"left_recursion", run<parse_tree::list>, "a,b",
     "peg: left recursion: a rule was entered again at the same offset\n"
     "  rule: [^\n]*mistakes<[^\n]*>::list\n"
     "  text offset: 0\n"},
    {"repetition_over_the_empty_text_through_a_call", run<parse_tree::commas>, ",",
     "peg: an iteration of a repetition matched the empty text\n"
     "  matcher: peg::outlined<[^\n]*::maybe_comma>\n"
     "  text offset: 1\n"},
    {"repetition_over_a_terminal_that_matches_empty_against_its_declaration",
     run<parse_tree::blanks>, "\t a",
     "peg: an iteration of a repetition matched the empty text\n"
     "  matcher: [^\n]*::blank_or_nothing\n"
     "  text offset: 1\n"},
    {"own_matcher_that_links_without_saying_so", run<silent_choice>, "a",
     "peg: a failed alternative of peg::choice left nodes in the tree\n"
     "  matcher: [^\n]*links_silently\n"
     "  text offset: 0\n"},
};

class checked_build_death_test : public testing::TestWithParam<report_case> {};

TEST_P(checked_build_death_test, reports_then_aborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const report_case& c = GetParam();
  EXPECT_DEATH(c.run(c.text), c.report);
}

INSTANTIATE_TEST_SUITE_P(table, checked_build_death_test, testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(checked_build, names_types_as_the_compiler_spells_them) {
  EXPECT_EQ(peg::detail::type_name<peg_trees::recognizer_grammar::atom>(),
            "peg_trees::expression_grammar<peg::recognize>::atom");
  EXPECT_EQ(peg::detail::type_name<int>(), "int");
}

#endif

}  // namespace
