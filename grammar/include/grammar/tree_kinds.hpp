#pragma once

#include <iterator>
#include <string_view>

#include "grammar/tree_builders.hpp"
#include "peg/cursor.hpp"
#include "peg/fatal_check.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"

namespace peg_trees {

// The trees that the expression grammar builds, one row each (its name, its title, its shape),
// in the order the -p command times them. The console's display, the -p command and the
// playground's binding take their trees from here, and tree_builders.cpp makes each row's
// builders from its shape: a new kind of tree is a new row.
//
// A build may append rows of its own: PEG_TREES_MORE_TREE_KINDS, when defined, is a comma and
// the rows, and must be defined alike in every file of the program (the playground's tests build
// the page with one more row, to see that the page follows the table).
#ifndef PEG_TREES_MORE_TREE_KINDS
#define PEG_TREES_MORE_TREE_KINDS
#endif
inline constexpr peg::tree_kind tree_kinds[] = {peg::syntax_tree_kind,
                                                peg::parse_tree_kind PEG_TREES_MORE_TREE_KINDS};

// The builders of one row, as tree_builders.hpp describes them.
struct tree_builder {
  bool (*expr)(peg::cursor& at, peg::tree_context& context);
  bool (*traced_expr)(peg::cursor& at, trace_context& context);
  bool (*list)(peg::cursor& at, peg::tree_context& context);
};

// The builders of `kind`, which must be a row of tree_kinds.
const tree_builder& builder_of(const peg::tree_kind& kind);

// The row of tree_kinds called `name`, which must be there.
constexpr const peg::tree_kind& tree_kind_named(std::string_view name) {
  const peg::tree_kind* const kind = peg::find_tree_kind(tree_kinds, name);
  PEG_FATAL_CHECK(kind != nullptr);
  return *kind;
}

}  // namespace peg_trees
