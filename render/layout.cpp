/*
 * Decides for each inner node whether it goes on one line or is broken, then writes it through the
 * printer. print_tree asks measure_tree for the width and drives the printer's open, leaf,
 * separator and close operations, with `indent` as the column counter they share. Both functions
 * pass over hidden children, so the measured and the printed nodes agree.
 */
#include "render/layout.hpp"

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"

namespace peg_trees {

template <class Node>
int measure_tree(const Node& node, const basic_tree_printer<Node>& printer, int start, int depth) {
  int sum = printer.open_width(node);
  for (const Node* child = node.child; child != nullptr; child = child->next) {
    if (printer.is_hidden(*child)) {
      continue;
    }
    sum += printer.is_leaf(*child) ? printer.leaf_width(*child)
                                   : measure_tree(*child, printer, start, depth);
    // With a line width of 10, a start of 4 and a running sum of 7, the walk stops here and
    // returns 11, which is enough to make the caller break.
    if (start + sum > printer.line_width()) {
      return start + sum;
    }
  }
  return sum + printer.close_width(node);
}

namespace {

template <class Node>
const Node* skip_hidden(const Node* node, const basic_tree_printer<Node>& printer) {
  while (node != nullptr && printer.is_hidden(*node)) {
    node = node->next;
  }
  return node;
}

}  // namespace

template <class Node>
void print_tree(const Node& node, const basic_tree_printer<Node>& printer, int& indent, int depth) {
  if (printer.is_leaf(node)) {
    printer.print_leaf(node, indent, false);
    return;
  }
  // Measure before open_node, which changes `indent`.
  const bool break_lines = measure_tree(node, printer, indent, depth) > printer.line_width();
  printer.open_node(node, break_lines, indent, depth);
  const int children_column = indent;
  for (const Node* child = skip_hidden<Node>(node.child, printer); child != nullptr;) {
    if (printer.is_leaf(*child)) {
      printer.print_leaf(*child, indent, break_lines);
    } else {
      print_tree(*child, printer, indent, depth + 1);
    }
    if (break_lines) {
      // A child printed on one line leaves the counter advanced. Resetting it lines up the next
      // sibling and lets close_node's step back land on the node's own column.
      indent = children_column;
    }
    // The separator is handed the sibling right before the next visible one.
    const Node* before = child;
    while (before->next != nullptr && printer.is_hidden(*before->next)) {
      before = before->next;
    }
    child = before->next;
    // Separators go only between visible children, so trailing hidden ones leave none behind.
    if (child != nullptr) {
      printer.print_separator(*before, break_lines, indent, depth);
    }
  }
  printer.close_node(node, break_lines, indent, depth);
}

template int measure_tree(const peg::tree_node&, const tree_printer&, int, int);
template int measure_tree(const peg::compact_node&, const compact_tree_printer&, int, int);
template void print_tree(const peg::tree_node&, const tree_printer&, int&, int);
template void print_tree(const peg::compact_node&, const compact_tree_printer&, int&, int);

}  // namespace peg_trees
