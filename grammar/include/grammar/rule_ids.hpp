#pragma once

#include "peg/rule_name.hpp"
#include "peg/tree_node.hpp"

namespace peg_trees {

// The node kinds of the expression grammar.
inline constexpr peg::rule_id atom_id = 0;
inline constexpr peg::rule_id mexpr_id = 1;
inline constexpr peg::rule_id int_id = 2;
inline constexpr peg::rule_id expr_id = 3;
inline constexpr peg::rule_id operator_id = -100;  // the same for "+", "-" and "*"

// The names under which the trees are printed: atom, mexpr, expr, int; the operator leaf has no
// name.
inline constexpr peg::rule_name_entry default_rule_names[] = {
    {atom_id, "atom"},
    {mexpr_id, "mexpr"},
    {expr_id, "expr"},
    {int_id, "int"},
};

}  // namespace peg_trees
