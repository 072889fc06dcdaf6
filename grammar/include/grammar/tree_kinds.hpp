#pragma once

#include "grammar/tree_builders.hpp"
#include "peg/cursor.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_kind.hpp"

namespace peg_trees {

// The trees that the expression grammar builds, one entry each, in the order the -p command
// times them: the kind, its title as the console writes it ("Syntax" Tree of ..., "Syntax" tree
// with ... nodes built), and its builders (tree_builders.hpp). The console's display, the -p
// command and the playground's binding all take the trees from here.
struct tree_kind_entry {
  peg::tree_kind kind;
  const char* title;
  bool (*expr)(peg::cursor& at, peg::tree_context& context);
  bool (*traced_expr)(peg::cursor& at, trace_context& context);
  bool (*list)(peg::cursor& at, peg::tree_context& context);
};

inline constexpr tree_kind_entry tree_kinds[] = {
    {peg::tree_kind::syntax_tree, "Syntax", syntax_tree_expr, syntax_tree_expr, syntax_tree_list},
    {peg::tree_kind::parse_tree, "Parse", parse_tree_expr, parse_tree_expr, parse_tree_list},
};

constexpr const tree_kind_entry& tree_kind_of(peg::tree_kind kind) {
  for (const tree_kind_entry& entry : tree_kinds) {
    if (entry.kind == kind) {
      return entry;
    }
  }
  return tree_kinds[0];
}

}  // namespace peg_trees
