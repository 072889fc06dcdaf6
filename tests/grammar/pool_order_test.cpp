// The pool after building the console program's trees: its counts and the order of its free list
// depend on exactly where the builders place their scopes, which automatic rollback must leave
// where they were. Each expected value is derived by hand from the grammar: nodes are numbered in
// the order the pool first hands them out (the order of their addresses in the first block), a
// node is freed when its rule fails or when a syntax-tree node folds into its only child, and the
// free list hands back the most recently freed node first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "grammar/tree_builders.hpp"
#include "peg/tree_context.hpp"

namespace {

using builder = bool (*)(peg::cursor&, peg::tree_context&);

struct pool_case {
  const char* name;
  builder build;
  const char* text;
  bool matched;
  int allocated;
  int free;
  std::vector<int> free_order;  // node numbers, head of the free list first
};

void PrintTo(const pool_case& c, std::ostream* out) {
  *out << c.name;
}

void collect(const peg::tree_node* node, std::vector<std::uintptr_t>& addresses) {
  for (; node != nullptr; node = node->next) {
    addresses.push_back(reinterpret_cast<std::uintptr_t>(node));
    collect(node->child, addresses);
  }
}

class pool_after_build : public ::testing::TestWithParam<pool_case> {};

TEST_P(pool_after_build, counts_and_free_list_order) {
  const pool_case& c = GetParam();
  peg::tree_context context;
  peg::cursor at = c.text;
  ASSERT_EQ(c.build(at, context), c.matched);
  EXPECT_EQ(context.allocated_count(), c.allocated);
  EXPECT_EQ(context.free_count(), c.free);

  // Emptying the free list hands its nodes out in its order; with the tree's nodes they are all
  // the nodes there are, so the lowest address is node 0.
  std::vector<std::uintptr_t> in_tree;
  collect(context.root(), in_tree);
  std::vector<std::uintptr_t> handed_out;
  for (int i = 0; i < c.free; ++i) {
    handed_out.push_back(reinterpret_cast<std::uintptr_t>(
        peg::detail::tree_access::pool(context).acquire_node(0, at, at)));
  }
  ASSERT_EQ(context.allocated_count(), c.allocated) << "the free list held fewer nodes";
  std::vector<std::uintptr_t> all = in_tree;
  all.insert(all.end(), handed_out.begin(), handed_out.end());
  const std::uintptr_t first = *std::min_element(all.begin(), all.end());
  std::vector<int> order;
  for (const std::uintptr_t address : handed_out) {
    order.push_back(static_cast<int>((address - first) / sizeof(peg::tree_node)));
  }
  EXPECT_EQ(order, c.free_order);
  // The nodes taken are not linked anywhere; they go back so that the pool's checks hold.
  for (const std::uintptr_t address : handed_out) {
    peg::detail::tree_access::pool(context).free_node(reinterpret_cast<peg::tree_node*>(address));
  }
}

// 2*(3+5), parse tree: expr 0, mexpr 1, atom 2, int 3, '*' 4, atom 5, inner expr 6, mexpr 7,
// atom 8, int 9, '+' 10, mexpr 11, atom 12, int 13; every repetition ends at its operator test,
// so nothing is freed. Syntax tree: int 3 folds into atom 2 and is reused for '*'; inside the
// parentheses int 8, atom 7 fold; '+' reuses 7, its operand mexpr 8, atom 9, int 10 fold 10 and 9;
// the inner expr 5 folds into atom 4, and mexpr 1 into expr 0.
// "2*": the iteration links '*' and an atom that fails: the atom's scope frees it, then the
// iteration's rollback the operator leaf. In the syntax tree '*' reuses the folded int 3 and the
// failing atom is node 4, so 3 is freed last before the folds of mexpr 1 and expr 0.
// ")" fails in atom, mexpr and expr, innermost first.
const pool_case pool_cases[] = {
    {"parse_2_times_sum", peg_trees::parse_tree_expr, "2*(3+5)", true, 14, 0, {}},
    {"syntax_2_times_sum", peg_trees::syntax_tree_expr, "2*(3+5)", true, 11, 4, {1, 5, 9, 10}},
    {"syntax_7", peg_trees::syntax_tree_expr, "7", true, 4, 3, {1, 2, 3}},
    {"parse_7", peg_trees::parse_tree_expr, "7", true, 4, 0, {}},
    {"syntax_parenthesised_7", peg_trees::syntax_tree_expr, "(7)", true, 7, 6, {1, 2, 3, 4, 5, 6}},
    {"parse_2_times_nothing", peg_trees::parse_tree_expr, "2*", true, 6, 2, {4, 5}},
    {"syntax_2_times_nothing", peg_trees::syntax_tree_expr, "2*", true, 5, 4, {1, 2, 3, 4}},
    {"parse_closing_parenthesis", peg_trees::parse_tree_expr, ")", false, 3, 3, {0, 1, 2}},
    {"syntax_closing_parenthesis", peg_trees::syntax_tree_expr, ")", false, 3, 3, {0, 1, 2}},
};

INSTANTIATE_TEST_SUITE_P(console_trees, pool_after_build, ::testing::ValuesIn(pool_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
