/*
 * Checks the trees that the expression and list builders leave in a context, and how many pool
 * nodes they cost. A table pairs a builder with a text; one test body runs every row on a new
 * context and compares the cursor, the dumped tree and the pool's counts. A second, smaller table
 * reaches the builders through the table of kinds instead, and also covers the traced builder. The
 * remaining tests fix the order of the kinds and the refusal of a kind from outside their table.
 * The expected trees are strings in the notation of dump_chain, and some are shared between the
 * two tables.
 */
#include "grammar/tree_builders.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "grammar/tree_kinds.hpp"
#include "tree_dump.hpp"

namespace {

using peg_trees::testing::count_nodes;
using peg_trees::testing::dump_chain;

using builder = bool (*)(peg::cursor&, peg::tree_context&);

struct tree_case {
  const char* builder_name;
  builder build;
  const char* label;  // with the builder's name, the name of the case
  std::string text;
  bool matched;
  std::ptrdiff_t stop;  // cursor offset afterwards
  std::string tree;     // dump_chain of the root chain
  int allocated;        // pool counts after building; -1 where only the invariant is checked
  int free;
};

void PrintTo(const tree_case& c, std::ostream* out) {
  *out << c.builder_name << " \"" << c.text << '"';
}

// Fills the first two fields of a tree_case from one name, so that the printed name and the
// function called cannot drift apart. It expands to two initializers with a comma between them and
// so fits only inside a braced list.
#define BUILDER(name) #name, peg_trees::name

// A node is written as its kind and its half-open range of offsets, then its children in
// parentheses: op[1,2) is the '*' of "2*(3+5)". The strings here must stay above tree_cases, which
// copies them while the globals of this file are initialized in order of definition.
const std::string parse_2_times_3_plus_5 =
    "expr[0,7)(mexpr[0,7)(atom[0,1)(int[0,1)) op[1,2) atom[2,7)(expr[3,6)(mexpr[3,4)(atom[3,4)("
    "int[3,4))) op[4,5) mexpr[5,6)(atom[5,6)(int[5,6)))))))";
const std::string parse_1_plus_2 =
    "expr[0,3)(mexpr[0,1)(atom[0,1)(int[0,1))) op[1,2) mexpr[2,3)(atom[2,3)(int[2,3))))";
// The dump holds offsets and no digits, so this also serves as the tree of "2*" and "2**3", where
// just the first digit is kept.
const std::string parse_of_1 = "expr[0,1)(mexpr[0,1)(atom[0,1)(int[0,1))))";

// A failed build leaves no tree and a stop of 0, yet its nodes still show in the counts: ")" takes
// an expr, a mexpr and an atom before it fails, hence 3 allocated and 3 free. In a syntax tree the
// folded nodes are the free ones: "(7)" takes seven nodes, expr, mexpr and atom twice and one int,
// and folding frees six of them. The surviving int[1,2) keeps the range of the digit, without the
// parentheses.
const tree_case tree_cases[] = {
    {BUILDER(parse_tree_expr), "default", "2*(3+5)", true, 7, parse_2_times_3_plus_5, 14, 0},
    {BUILDER(syntax_tree_expr), "default", "2*(3+5)", true, 7,
     "mexpr[0,7)(int[0,1) op[1,2) expr[3,6)(int[3,4) op[4,5) int[5,6)))", 11, 4},
    {BUILDER(parse_tree_expr), "sum", "1+2", true, 3, parse_1_plus_2, 8, 0},
    {BUILDER(syntax_tree_expr), "sum", "1+2", true, 3, "expr[0,3)(int[0,1) op[1,2) int[2,3))", -1,
     -1},
    {BUILDER(syntax_tree_expr), "single_integer", "7", true, 1, "int[0,1)", 4, 3},
    {BUILDER(syntax_tree_expr), "parenthesised_integer", "(7)", true, 3, "int[1,2)", 7, 6},
    {BUILDER(parse_tree_expr), "parenthesised_integer", "(7)", true, 3,
     "expr[0,3)(mexpr[0,3)(atom[0,3)(expr[1,2)(mexpr[1,2)(atom[1,2)(int[1,2)))))))", 7, 0},
    {BUILDER(parse_tree_expr), "dangling_product", "2*", true, 1, parse_of_1, 6, 2},
    {BUILDER(syntax_tree_expr), "dangling_product", "2*", true, 1, "int[0,1)", 5, 4},
    {BUILDER(parse_tree_expr), "closer_alone", ")", false, 0, "", 3, 3},
    {BUILDER(syntax_tree_expr), "leading_closer", ")1", false, 0, "", 3, 3},
    {BUILDER(parse_tree_expr), "empty_text", "", false, 0, "", 3, 3},
    {BUILDER(parse_tree_expr), "unclosed_parenthesis", "(1+2", false, 0, "", -1, -1},
    {BUILDER(syntax_tree_expr), "unclosed_nested", "((1+2)", false, 0, "", -1, -1},
    {BUILDER(parse_tree_expr), "dangling_sum", "1+", true, 1, parse_of_1, -1, -1},
    {BUILDER(parse_tree_expr), "operator_after_operator", "1+*2", true, 1, parse_of_1, -1, -1},
    {BUILDER(parse_tree_expr), "doubled_operator", "2**3", true, 1, parse_of_1, -1, -1},
    {BUILDER(parse_tree_expr), "stops_at_blank", "1+2 3", true, 3, parse_1_plus_2, -1, -1},
    {BUILDER(syntax_tree_expr), "differences", "1-2-3", true, 5,
     "expr[0,5)(int[0,1) op[1,2) int[2,3) op[3,4) int[4,5))", -1, -1},
    {BUILDER(syntax_tree_expr), "product_chain", "2*3*4", true, 5,
     "mexpr[0,5)(int[0,1) op[1,2) int[2,3) op[3,4) int[4,5))", -1, -1},
    {BUILDER(syntax_tree_expr), "double_parentheses", "((1+2))", true, 7,
     "expr[2,5)(int[2,3) op[3,4) int[4,5))", -1, -1},
    {BUILDER(syntax_tree_expr), "sum_times_integer", "(1+2)*3", true, 7,
     "mexpr[0,7)(expr[1,4)(int[1,2) op[2,3) int[3,4)) op[5,6) int[6,7))", -1, -1},
    {BUILDER(syntax_tree_expr), "mixed", "12*(3)+(4-5)*006", true, 16,
     "expr[0,16)(mexpr[0,6)(int[0,2) op[2,3) int[4,5)) op[6,7) mexpr[7,16)(expr[8,11)(int[8,9) "
     "op[9,10) int[10,11)) op[12,13) int[13,16)))",
     -1, -1},
    {BUILDER(parse_tree_list), "two_expressions", "1+2 3 ", true, 6,
     parse_1_plus_2 + " expr[4,5)(mexpr[4,5)(atom[4,5)(int[4,5))))", -1, -1},
    {BUILDER(parse_tree_list), "dangling_tail", "1+2 3+", true, 5,
     parse_1_plus_2 + " expr[4,5)(mexpr[4,5)(atom[4,5)(int[4,5))))", -1, -1},
    {BUILDER(syntax_tree_list), "two_expressions", "1+2 3 ", true, 6,
     "expr[0,3)(int[0,1) op[1,2) int[2,3)) int[4,5)", -1, -1},
    {BUILDER(syntax_tree_list), "line_ends_and_junk", "7\r\n(8) x", true, 7, "int[0,1) int[4,5)",
     -1, -1},
    {BUILDER(syntax_tree_list), "leading_blank", " 7", false, 0, "", -1, -1},
    {BUILDER(parse_tree_list), "empty_text", "", false, 0, "", 3, 3},
};

class tree_builder_test : public testing::TestWithParam<tree_case> {};

TEST_P(tree_builder_test, builds_the_tree_and_counts_the_pool) {
  const tree_case& c = GetParam();
  peg::tree_context context;
  peg::cursor at = c.text.c_str();
  EXPECT_EQ(c.build(at, context), c.matched);
  EXPECT_EQ(at - c.text.c_str(), c.stop);
  EXPECT_EQ(dump_chain(context.root(), c.text.c_str()), c.tree);
  // The chain must end in a null link after a failure or a rollback too; otherwise nodes already
  // freed could still hang from it.
  EXPECT_EQ(*peg::detail::tree_access::tail(context), nullptr);
  // Every node the pool holds is either in the tree or on the free list.
  EXPECT_EQ(context.allocated_count() - context.free_count(), count_nodes(context.root()));
  // Both counts are given or both are -1, so testing one of them is enough.
  if (c.allocated >= 0) {
    EXPECT_EQ(context.allocated_count(), c.allocated);
    EXPECT_EQ(context.free_count(), c.free);
  }
}

INSTANTIATE_TEST_SUITE_P(table, tree_builder_test, testing::ValuesIn(tree_cases),
                         [](const auto& info) {
                           // The builder's name keeps the names unique, as GoogleTest requires:
                           // the label "sum" occurs for parse_tree_expr and for syntax_tree_expr.
                           return std::string(info.param.builder_name) + '_' + info.param.label;
                         });

// The table of kinds: each row's builders build that kind's tree (its expression builder, its
// traced one and its list builder), and a kind that is not a row of the table is refused.
struct row_case {
  const char* kind;
  const char* title;
  std::string tree;  // of "2*(3+5)"
  int allocated;
  int free;
};

class tree_kind_row : public testing::TestWithParam<row_case> {};

TEST_P(tree_kind_row, builds_its_kind_of_tree) {
  const row_case& c = GetParam();
  // This has to stay a reference: builder_of ends the process when it is given a copy of a kind,
  // as the death test below shows.
  const peg::tree_kind& kind = peg_trees::tree_kind_named(c.kind);
  EXPECT_STREQ(kind.title, c.title);
  const peg_trees::tree_builder& build = peg_trees::builder_of(kind);
  const char* const text = "2*(3+5)";
  {
    peg::tree_context context;
    peg::cursor at = text;
    ASSERT_TRUE(build.expr(at, context));
    EXPECT_EQ(dump_chain(context.root(), text), c.tree);
    EXPECT_EQ(context.allocated_count(), c.allocated);
    EXPECT_EQ(context.free_count(), c.free);
  }
  {
    peg_trees::trace_context context;
    peg::cursor at = text;
    ASSERT_TRUE(build.traced_expr(at, context));
    EXPECT_EQ(dump_chain(context.root(), text), c.tree);
    // Without this check a builder that made the right tree but recorded nothing would pass.
    EXPECT_FALSE(context.trace().events().empty());
  }
  {
    // Two copies, each followed by a blank.
    const char* const list = "2*(3+5) 2*(3+5) ";
    peg::tree_context context;
    peg::cursor at = list;
    ASSERT_TRUE(build.list(at, context));
    EXPECT_EQ(at - list, 16);
    // Allocated minus free is the size of one tree, so the list must hold twice that: 2 * (14 - 0)
    // = 28 nodes for the parse trees and 2 * (11 - 4) = 14 for the syntax trees.
    EXPECT_EQ(count_nodes(context.root()), 2 * (c.allocated - c.free));
  }
}

INSTANTIATE_TEST_SUITE_P(
    table, tree_kind_row,
    testing::Values(row_case{"parse", "Parse", parse_2_times_3_plus_5, 14, 0},
                    row_case{"syntax", "Syntax",
                             "mexpr[0,7)(int[0,1) op[1,2) expr[3,6)(int[3,4) op[4,5) int[5,6)))",
                             11, 4}),
    [](const auto& info) { return std::string(info.param.kind); });

// The rows in the order -p times them: the syntax tree first.
TEST(tree_kinds, list_the_syntax_tree_then_the_parse_tree) {
  // Stops the test on a wrong size, as the lines below index both rows.
  ASSERT_EQ(std::size(peg_trees::tree_kinds), 2U);
  EXPECT_STREQ(peg_trees::tree_kinds[0].name, "syntax");
  EXPECT_STREQ(peg_trees::tree_kinds[1].name, "parse");
}

TEST(tree_kinds_death, a_kind_that_is_not_a_row_is_a_fatal_error) {
  // In this style the child process runs the test binary afresh up to the death statement, rather
  // than going on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The copy has the contents of peg::parse_tree_kind but is an object of its own, so matching
  // contents are not enough to find a row.
  const peg::tree_kind copy = peg::parse_tree_kind;
  EXPECT_DEATH(static_cast<void>(peg_trees::builder_of(copy)),
               "Assertion failed: row < builders.size\\(\\)");
}

}  // namespace
