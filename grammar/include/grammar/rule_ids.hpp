#pragma once

#include "peg/tree_node.hpp"

namespace peg_trees {

// The node kinds of the expression grammar.
inline constexpr peg::rule_id atom_id = 0;
inline constexpr peg::rule_id mexpr_id = 1;
inline constexpr peg::rule_id int_id = 2;
inline constexpr peg::rule_id expr_id = 3;
inline constexpr peg::rule_id operator_id = -100;  // the same for "+", "-" and "*"

}  // namespace peg_trees
