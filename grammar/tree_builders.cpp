/*
 * Makes the untraced tree builders by instantiating the expression grammar for each tree shape.
 * Callers reach them through the named functions or through builder_of, which finds a row's entry
 * in a constant table. Either way an untraced parse runs expr_of or list_of.
 */
#include "grammar/tree_builders.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "grammar/expression_grammar.hpp"
#include "grammar/tree_kinds.hpp"
#include "peg/fatal_check.hpp"
#include "peg/parse.hpp"
#include "traced_builders.hpp"

namespace peg_trees {

namespace {

template <peg::shape_policy Shape>
using grammar_of = expression_grammar<peg::build_tree<Shape>>;

template <peg::shape_policy Shape>
bool expr_of(peg::cursor& at, peg::tree_context& context) {
  return peg::parse<typename grammar_of<Shape>::entry_expr>(at, context);
}

template <peg::shape_policy Shape>
bool list_of(peg::cursor& at, peg::tree_context& context) {
  return peg::parse<typename grammar_of<Shape>::expression_list>(at, context);
}

template <std::size_t... Row>
constexpr std::array<tree_builder, sizeof...(Row)> builders_of_rows(
    std::index_sequence<Row...> /*rows*/) {
  // Entry i holds the builders of tree_kinds[i]. The traced one is only declared here, so the
  // instantiation in traced_builders.cpp must cover the same rows.
  return {{{&expr_of<tree_kinds[Row].shape>, &detail::traced_expr_of<tree_kinds[Row].shape>,
            &list_of<tree_kinds[Row].shape>}...}};
}

constexpr auto builders = builders_of_rows(std::make_index_sequence<std::size(tree_kinds)>{});

}  // namespace

const tree_builder& builder_of(const peg::tree_kind& kind) {
  std::size_t row = 0;
  // Rows are compared by address, so a copy of a row, though equal in content, runs the index up
  // to builders.size() and fails the check.
  while (row < builders.size() && &tree_kinds[row] != &kind) {
    ++row;
  }
  PEG_FATAL_CHECK(row < builders.size());
  return builders[row];
}

bool parse_tree_expr(peg::cursor& at, peg::tree_context& context) {
  return expr_of<&peg::parse_tree_shape>(at, context);
}

bool syntax_tree_expr(peg::cursor& at, peg::tree_context& context) {
  return expr_of<&peg::syntax_tree_shape>(at, context);
}

bool parse_tree_list(peg::cursor& at, peg::tree_context& context) {
  return list_of<&peg::parse_tree_shape>(at, context);
}

bool syntax_tree_list(peg::cursor& at, peg::tree_context& context) {
  return list_of<&peg::syntax_tree_shape>(at, context);
}

}  // namespace peg_trees
