#pragma once
// One more kind of tree for each built-in grammar, appended to the grammars' tables in the
// playground's test build of the page (every file of that build includes this one first): the
// syntax tree, but keeping every node of the expression grammar's `expr` rule (JSON: of `array`)
// even when it has a single child. The page shows and plays them with no change of its own.
#include "grammar/rule_ids.hpp"
#include "json/json_rule_ids.hpp"
#include "peg/tree_shape.hpp"

namespace peg_trees::more_kinds {

inline constexpr peg::tree_kind kept_sums{
    "sums", "Sums-kept",
    &peg::rule_shapes<peg::shape::fold, peg::on<peg::shape::keep, expr_id>>::of};
inline constexpr peg::tree_kind kept_arrays{
    "arrays", "Arrays-kept",
    &peg::rule_shapes<peg::shape::fold, peg::on<peg::shape::keep, json::array_id>>::of};

}  // namespace peg_trees::more_kinds

#define PEG_TREES_MORE_TREE_KINDS , ::peg_trees::more_kinds::kept_sums
#define PEG_TREES_MORE_JSON_TREE_KINDS , ::peg_trees::more_kinds::kept_arrays
