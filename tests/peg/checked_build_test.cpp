// The checked build's reports on grammar mistakes. This executable is compiled with the checks on
// whatever the build type, and uses the runtime and the grammar headers alone.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "grammar/expression_grammar.hpp"
#include "peg/peg_tree.hpp"

static_assert(PEG_CHECKED, "this test needs the checked build");

namespace {

using peg::choice;
using peg::one;
using peg::opt;
using peg::ranges;
using peg::seq;
using peg::star;

constexpr peg::rule_id name_id = 1;
constexpr peg::rule_id item_id = 2;

// Lists of names and assignments, "a=b,c", written with and without the rollback that a failed
// attempt needs. `Step` is the build policy's step or, for the faulty variants, nothing.
template <class Build, template <class> class Step>
struct list_grammar {
  struct name : Build::template leaf<name_id, ranges<'a', 'z'>> {};
  struct assignment : seq<name, one<'='>, name> {};
  struct item : Build::template node<item_id, choice<Step<assignment>, name>> {};
  // A list of names, and a name with an optional assignment after it: their further names and
  // the assignment are attempts that link a name before they can fail.
  struct names : seq<name, star<Step<seq<name, one<','>>>>> {};
  struct name_then_assignment : seq<name, one<';'>, opt<Step<assignment>>> {};
  struct items : seq<item, star<seq<one<','>, item>>, peg::end_of_text> {};
};

template <class Body>
using no_step = Body;

template <class Build>
using faulty = list_grammar<Build, no_step>;
template <class Build>
using sound = list_grammar<Build, Build::template step>;

using syntax_tree = peg_trees::syntax_tree_grammar;

int count_nodes(const peg::tree_node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

// A context with state of its own besides the tree, as a grammar may define.
struct derived_context : peg::tree_context {
  int state = 0;
};

// Runs an entry rule and returns the number of nodes in the tree it left.
template <class Rule, class Context = peg::tree_context>
int build(std::string_view text) {
  Context context;
  peg::cursor at = text.data();
  static_cast<void>(peg::parse<Rule>(at, context));
  return count_nodes(context.root);
}

struct mistake_case {
  const char* name;
  int (*build)(std::string_view);
  std::string_view text;
  const char* report;  // a regular expression the report must match
};

void PrintTo(const mistake_case& c, std::ostream* out) {
  *out << c.name;
}

using parse_tree = peg::build_parse_tree;

const mistake_case mistake_cases[] = {
    // The second item's first alternative links "c", then misses its "="; the choice's next
    // alternative would link "c" a second time.
    {"failed_alternative_of_choice", build<faulty<parse_tree>::items>, "a=b,c",
     "failed alternative of peg::choice left nodes in the tree\n"
     "  matcher: [^\n]*::assignment\n"
     "  text offset: 4\n"},
    {"alternative_in_derived_context",
     build<faulty<peg::build_syntax_tree>::items, derived_context>, "a=b,c",
     "failed alternative of peg::choice left nodes in the tree\n"
     "  matcher: [^\n]*::assignment\n"
     "  text offset: 4\n"},
    // A whole-text rule whose expression matched and whose end test failed: the caller would
    // find the tree of "1+2" in root.
    {"entry_rule_failing_with_a_tree", build<syntax_tree::whole_text>, "1+2)",
     "failed entry rule left nodes in the tree\n"
     "  matcher: peg_trees::expression_grammar<[^\n]*>::whole_text\n"
     "  text offset: 0\n"},
    {"failed_iteration_of_star", build<faulty<parse_tree>::names>, "ab,c",
     "failed iteration of peg::star left nodes in the tree\n"
     "  matcher: peg::seq<[^\n]*::name, peg::one<[^\n]*> ?>\n"
     "  text offset: 3\n"},
    {"failed_operand_of_opt", build<faulty<parse_tree>::name_then_assignment>, "a;b",
     "failed operand of peg::opt left nodes in the tree\n"
     "  matcher: [^\n]*::assignment\n"
     "  text offset: 2\n"},
};

class checked_build_death_test : public testing::TestWithParam<mistake_case> {};

TEST_P(checked_build_death_test, reports_matcher_and_offset_then_aborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const mistake_case& c = GetParam();
  EXPECT_DEATH(c.build(c.text), c.report);
}

INSTANTIATE_TEST_SUITE_P(table, checked_build_death_test, testing::ValuesIn(mistake_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same grammars with their attempts rolled back run to the end and build the right trees.
struct sound_case {
  const char* name;
  int (*build)(std::string_view);
  std::string_view text;
  int nodes;  // in the tree
};

void PrintTo(const sound_case& c, std::ostream* out) {
  *out << c.name;
}

const sound_case sound_cases[] = {
    {"alternative_rolled_back", build<sound<parse_tree>::items>, "a=b,c", 5},
    {"alternative_rolled_back_in_syntax_tree", build<sound<peg::build_syntax_tree>::items>, "a=b,c",
     4},
    {"iteration_rolled_back", build<sound<parse_tree>::names>, "ab,c", 2},
    {"operand_of_opt_rolled_back", build<sound<parse_tree>::name_then_assignment>, "a;b", 1},
    {"entry_rule_with_a_node_cleans_up", build<syntax_tree::expr>, ")1", 0},
    {"expression_grammar_with_failed_attempts", build<syntax_tree::expression_list>, "1+2*(3 4)",
     4},
};

class checked_build_test : public testing::TestWithParam<sound_case> {};

TEST_P(checked_build_test, builds_without_a_report) {
  const sound_case& c = GetParam();
  EXPECT_EQ(c.build(c.text), c.nodes);
}

INSTANTIATE_TEST_SUITE_P(table, checked_build_test, testing::ValuesIn(sound_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(checked_build, names_types_as_the_compiler_spells_them) {
  EXPECT_EQ(peg::detail::type_name<peg_trees::recognizer_grammar::atom>(),
            "peg_trees::expression_grammar<peg::recognize>::atom");
  EXPECT_EQ(peg::detail::type_name<int>(), "int");
}

}  // namespace
