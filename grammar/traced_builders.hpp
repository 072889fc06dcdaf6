#pragma once

#include "grammar/tree_builders.hpp"
#include "peg/cursor.hpp"
#include "peg/tree_shape.hpp"

namespace peg_trees::detail {

// The traced `expr` builder of the tree of shape Shape, as tree_builders.hpp describes it. It is
// compiled apart from the untraced builders, in traced_builders.cpp, which makes it for the shape
// of every row of tree_kinds; tree_builders.cpp names it in each row's builders.
template <peg::shape_policy Shape>
bool traced_expr_of(peg::cursor& at, trace_context& context);

}  // namespace peg_trees::detail
