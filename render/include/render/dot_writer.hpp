#pragma once

#include <iosfwd>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"
#include "render/rule_name.hpp"

namespace peg_trees {

// Writes the tree rooted at `node` (its siblings not included) as a graphviz digraph, one box per
// node, an edge from each node to each of its children in order. A node's label is its rule name
// from [first, last); a node without children is a leaf and adds a line with its text in single
// quotes. Label text is escaped so that graphviz shows it as it is: a double quote, a backslash
// and an ampersand (which graphviz reads as the start of an HTML entity) are escaped, a line
// feed breaks the label's line, other control characters show as their Unicode control
// pictures (U+2400 to U+2421) and every ill-formed UTF-8 sequence as U+FFFD. The walk keeps its
// own stack, so any depth of tree is written.
template <class Node>
void write_dot(std::ostream& out, const Node& node, const rule_name_entry* first,
               const rule_name_entry* last);

// Defined for the runtime's two node types, peg::tree_node and peg::compact_node.
extern template void write_dot(std::ostream&, const peg::tree_node&, const rule_name_entry*,
                               const rule_name_entry*);
extern template void write_dot(std::ostream&, const peg::compact_node&, const rule_name_entry*,
                               const rule_name_entry*);

}  // namespace peg_trees
