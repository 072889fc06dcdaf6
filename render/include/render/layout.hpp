#pragma once

#include "peg/tree_node.hpp"
#include "render/tree_printer.hpp"

namespace peg_trees {

// Writes the subtree rooted at `node`. Each inner node is laid out on one line, or broken (every
// child on a line of its own two columns further in, ">" on a line of its own) when its measured
// width from the current column exceeds the printer's line width. Writes no blanks before the
// node and no line end after it.
void print_tree(const peg::tree_node& node, const tree_printer& printer, int& indent, int depth);

// The estimated one-line width of an inner node's subtree, separators not counted. Nested calls
// measure against the outermost `start`, and the walk stops as soon as `start` plus the running
// sum exceeds the line width, returning that (already too large) value.
int measure_tree(const peg::tree_node& node, const tree_printer& printer, int start, int depth);

}  // namespace peg_trees
