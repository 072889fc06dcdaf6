#pragma once

namespace peg {

// Which tree a builder makes. The parse tree keeps a node for every rule that matched; the syntax
// tree folds every node with exactly one child into that child as the node's rule ends.
enum class tree_kind { parse_tree, syntax_tree };

}  // namespace peg
