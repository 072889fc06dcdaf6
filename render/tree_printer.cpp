/*
 * Supplies the pieces of a printed tree and their widths. The layout walker chooses line breaks
 * from the width operations, so these must match what the writing operations put out: a change to
 * a bracket or quote needs both sides changed. open_node and close_node work as a pair on the
 * caller's counter, with the break_lines value the same for both.
 */
#include "render/tree_printer.hpp"

#include <cstring>
#include <ostream>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"

namespace peg_trees {

// The printer keeps the stream's address and does not own it, so the stream must outlive the
// printer.
template <class Node>
basic_tree_printer<Node>::basic_tree_printer(std::ostream& out, std::int32_t width,
                                             const rule_name_entry* first,
                                             const rule_name_entry* last, line_flush flush)
    : names_(first, last), out_(&out), width_(width), flush_(flush) {}

template <class Node>
int basic_tree_printer<Node>::line_width() const {
  return width_;
}

template <class Node>
bool basic_tree_printer<Node>::is_leaf(const Node& node) const {
  return node.child == nullptr;
}

// Hides nothing by default; an override that returns true drops the node from both measuring and
// printing.
template <class Node>
bool basic_tree_printer<Node>::is_hidden(const Node& /*node*/) const {
  return false;
}

template <class Node>
void basic_tree_printer<Node>::open_node(const Node& node, bool break_lines, int& indent,
                                         int /*depth*/) const {
  print_rule_name(node);
  *out_ << '<';
  if (break_lines) {
    // The indent grows before the break, so the first child already starts in the new column.
    indent += 2;
    line_break(indent);
  } else {
    indent += 1;
  }
}

template <class Node>
void basic_tree_printer<Node>::close_node(const Node& /*node*/, bool break_lines, int& indent,
                                          int /*depth*/) const {
  if (break_lines) {
    // The indent shrinks before the break, which puts the bracket back in the column where the
    // node's counter stood.
    indent -= 2;
    line_break(indent);
    *out_ << '>';
  } else {
    *out_ << '>';
    indent += 1;
  }
}

template <class Node>
int basic_tree_printer<Node>::open_width(const Node& node) const {
  // The name and its opening bracket: "sum" gives 4, a node without a name 1.
  return rule_name_length(node) + 1;
}

template <class Node>
int basic_tree_printer<Node>::close_width(const Node& /*node*/) const {
  return 1;
}

template <class Node>
void basic_tree_printer<Node>::print_leaf(const Node& node, int& /*indent*/,
                                          bool /*break_lines*/) const {
  *out_ << '\'';
  const char* const begin = peg::node_begin(node);
  const char* const end = peg::node_end(node);
  if (end != begin) {
    out_->write(begin, end - begin);
  }
  *out_ << '\'';
}

template <class Node>
int basic_tree_printer<Node>::leaf_width(const Node& node) const {
  // Two quotes are added to the length in bytes, not characters: the text 12 gives 4, and so does
  // a single two-byte UTF-8 character.
  return static_cast<int>(peg::node_end(node) - peg::node_begin(node)) + 2;
}

template <class Node>
int basic_tree_printer<Node>::separator_width(const Node& /*node*/, bool /*break_lines*/,
                                              int& /*indent*/, int /*depth*/) const {
  return 1;
}

template <class Node>
void basic_tree_printer<Node>::print_separator(const Node& /*node*/, bool break_lines, int& indent,
                                               int /*depth*/) const {
  if (break_lines) {
    line_break(indent);
  } else {
    *out_ << ' ';
    indent += 1;
  }
}

template <class Node>
int basic_tree_printer<Node>::rule_name_length(const Node& node) const {
  const char* const name = names_.find(node.id);
  // An unnamed node counts 0 because print_rule_name writes nothing for it.
  return name == nullptr ? 0 : static_cast<int>(std::strlen(name));
}

template <class Node>
void basic_tree_printer<Node>::print_rule_name(const Node& node) const {
  if (const char* const name = names_.find(node.id); name != nullptr) {
    *out_ << name;
  }
}

template <class Node>
void basic_tree_printer<Node>::line_break(int indent) const {
  out_->put('\n');
  // The flush comes before the blanks, so the finished line appears at once while the indentation
  // may wait in the buffer.
  if (flush_ == line_flush::every_line) {
    out_->flush();
  }
  for (int column = 0; column < indent; ++column) {
    out_->put(' ');
  }
}

// The member definitions are visible only here, so another node type needs its own instantiation.
template class basic_tree_printer<peg::tree_node>;
template class basic_tree_printer<peg::compact_node>;

}  // namespace peg_trees
