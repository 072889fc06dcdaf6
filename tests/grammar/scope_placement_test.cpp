// Where the runtime places rollback scopes in the expression grammar: exactly where version 1.0's
// hand-placed steps were (around each operator iteration of mexpr and expr, after its operator
// test) and nowhere else, so that its trees, counts and free-list order stay as they were.
#include <gtest/gtest.h>

#include <type_traits>

#include "grammar/expression_grammar.hpp"

namespace {

using peg::detail::first_test_of;
using peg::detail::leaves_nodes;

template <class Grammar>
struct placement {
  using times_element =
      typename Grammar::template operator_element<peg::one<'*'>, typename Grammar::atom>;
  using sum_element =
      typename Grammar::template operator_element<peg::one<'+', '-'>, typename Grammar::mexpr>;
  using list_element = peg::seq<typename Grammar::expr, peg_trees::spacing>;

  // The operator iterations link the operator leaf before their operand can fail: a scope,
  // entered only once the operator is there.
  static constexpr bool operator_iterations_scoped =
      leaves_nodes<times_element> && leaves_nodes<sum_element> &&
      std::is_same_v<first_test_of<times_element>, peg::one<'*'>> &&
      std::is_same_v<first_test_of<sum_element>, peg::one<'+', '-'>>;
  // An expression and the spacing after it cannot fail once the expression's node is linked;
  // the integer alternative of atom is a leaf; the entry rules of the builders are a node and a
  // list whose failures are their first expression's: none of them needs a scope.
  static constexpr bool nothing_else_scoped =
      !leaves_nodes<list_element> && !leaves_nodes<typename Grammar::integer> &&
      !leaves_nodes<typename Grammar::expr> && !leaves_nodes<typename Grammar::expression_list>;
  // The whole-text rule can fail at its end after the expression linked its tree; peg::parse
  // takes the tree back there.
  static constexpr bool whole_text_scoped = leaves_nodes<typename Grammar::whole_text>;
};

template <class Grammar>
void expect_placement() {
  EXPECT_TRUE(placement<Grammar>::operator_iterations_scoped);
  EXPECT_TRUE(placement<Grammar>::nothing_else_scoped);
  EXPECT_TRUE(placement<Grammar>::whole_text_scoped);
}

TEST(scope_placement, parse_tree_builder) {
  expect_placement<peg_trees::parse_tree_grammar>();
}

TEST(scope_placement, syntax_tree_builder) {
  expect_placement<peg_trees::syntax_tree_grammar>();
}

}  // namespace
