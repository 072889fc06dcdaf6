#pragma once

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"
#include "render/tree_printer.hpp"

namespace peg_trees {

// Writes the subtree rooted at `node`. Each inner node is laid out on one line, or broken (every
// child on a line of its own two columns further in, ">" on a line of its own) when its measured
// width from the current column exceeds the printer's line width. Writes no blanks before the
// node and no line end after it.
template <class Node>
void print_tree(const Node& node, const basic_tree_printer<Node>& printer, int& indent, int depth);

// The estimated one-line width of an inner node's subtree, separators not counted. Nested calls
// measure against the outermost `start`, and the walk stops as soon as `start` plus the running
// sum exceeds the line width, returning that (already too large) value.
template <class Node>
int measure_tree(const Node& node, const basic_tree_printer<Node>& printer, int start, int depth);

// Both are defined for the runtime's two node types, peg::tree_node and peg::compact_node.
extern template int measure_tree(const peg::tree_node&, const tree_printer&, int, int);
extern template int measure_tree(const peg::compact_node&, const compact_tree_printer&, int, int);
extern template void print_tree(const peg::tree_node&, const tree_printer&, int&, int);
extern template void print_tree(const peg::compact_node&, const compact_tree_printer&, int&, int);

}  // namespace peg_trees
