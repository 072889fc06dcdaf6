#pragma once

#include "grammar/rule_ids.hpp"
#include "render/rule_name.hpp"

namespace peg_trees {

// The names under which the console shows the expression grammar's trees: atom, mexpr, expr,
// int; the operator leaf has no name.
inline constexpr rule_name_entry default_rule_names[] = {
    {atom_id, "atom"},
    {mexpr_id, "mexpr"},
    {expr_id, "expr"},
    {int_id, "int"},
};

}  // namespace peg_trees
