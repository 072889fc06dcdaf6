// The traced builders, a unit of their own: the trace's hooks make each build a second, larger
// instantiation of the grammar, which compiles beside the untraced builders rather than after
// them.
#include "traced_builders.hpp"

#include <cstddef>
#include <iterator>
#include <utility>

#include "grammar/expression_grammar.hpp"
#include "grammar/tree_builders.hpp"
#include "grammar/tree_kinds.hpp"
#include "peg/parse.hpp"
#include "peg/trace_context.hpp"

namespace peg_trees {

namespace detail {

template <peg::shape_policy Shape>
bool traced_expr_of(peg::cursor& at, trace_context& context) {
  context.set_trace_origin(at);
  return peg::parse<typename expression_grammar<peg::build_tree<Shape>>::expr>(at, context);
}

// The builders of every row, made here by the explicit instantiation below, which compiles `of`
// and so every builder that it names.
template <class Rows>
struct traced_rows;

template <std::size_t... Row>
struct traced_rows<std::index_sequence<Row...>> {
  static bool of(std::size_t row, peg::cursor& at, trace_context& context) {
    constexpr bool (*builders[])(peg::cursor&,
                                 trace_context&) = {&traced_expr_of<tree_kinds[Row].shape>...};
    return builders[row](at, context);
  }
};

template struct traced_rows<std::make_index_sequence<std::size(tree_kinds)>>;

}  // namespace detail

bool parse_tree_expr(peg::cursor& at, trace_context& context) {
  return detail::traced_expr_of<&peg::parse_tree_shape>(at, context);
}

bool syntax_tree_expr(peg::cursor& at, trace_context& context) {
  return detail::traced_expr_of<&peg::syntax_tree_shape>(at, context);
}

}  // namespace peg_trees
