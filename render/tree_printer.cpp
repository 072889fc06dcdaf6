#include "render/tree_printer.hpp"

#include <cstring>
#include <ostream>

namespace peg_trees {

tree_printer::tree_printer(std::ostream& out, std::int32_t width, const rule_name_entry* first,
                           const rule_name_entry* last, line_flush flush)
    : names_(first, last), out_(&out), width_(width), flush_(flush) {}

int tree_printer::line_width() const {
  return width_;
}

bool tree_printer::is_leaf(const peg::tree_node& node) const {
  return node.child == nullptr;
}

bool tree_printer::is_hidden(const peg::tree_node& /*node*/) const {
  return false;
}

void tree_printer::open_node(const peg::tree_node& node, bool break_lines, int& indent,
                             int /*depth*/) const {
  print_rule_name(node);
  *out_ << '<';
  if (break_lines) {
    indent += 2;
    line_break(indent);
  } else {
    indent += 1;
  }
}

void tree_printer::close_node(const peg::tree_node& /*node*/, bool break_lines, int& indent,
                              int /*depth*/) const {
  if (break_lines) {
    indent -= 2;
    line_break(indent);
    *out_ << '>';
  } else {
    *out_ << '>';
    indent += 1;
  }
}

int tree_printer::open_width(const peg::tree_node& node) const {
  return rule_name_length(node) + 1;
}

int tree_printer::close_width(const peg::tree_node& /*node*/) const {
  return 1;
}

void tree_printer::print_leaf(const peg::tree_node& node, int& /*indent*/,
                              bool /*break_lines*/) const {
  *out_ << '\'';
  if (node.end != node.begin) {
    out_->write(node.begin, node.end - node.begin);
  }
  *out_ << '\'';
}

int tree_printer::leaf_width(const peg::tree_node& node) const {
  return static_cast<int>(node.end - node.begin) + 2;
}

int tree_printer::separator_width(const peg::tree_node& /*node*/, bool /*break_lines*/,
                                  int& /*indent*/, int /*depth*/) const {
  return 1;
}

void tree_printer::print_separator(const peg::tree_node& /*node*/, bool break_lines, int& indent,
                                   int /*depth*/) const {
  if (break_lines) {
    line_break(indent);
  } else {
    *out_ << ' ';
    indent += 1;
  }
}

int tree_printer::rule_name_length(const peg::tree_node& node) const {
  const char* const name = names_.find(node.id);
  return name == nullptr ? 0 : static_cast<int>(std::strlen(name));
}

void tree_printer::print_rule_name(const peg::tree_node& node) const {
  if (const char* const name = names_.find(node.id); name != nullptr) {
    *out_ << name;
  }
}

void tree_printer::line_break(int indent) const {
  out_->put('\n');
  if (flush_ == line_flush::every_line) {
    out_->flush();
  }
  for (int column = 0; column < indent; ++column) {
    out_->put(' ');
  }
}

}  // namespace peg_trees
