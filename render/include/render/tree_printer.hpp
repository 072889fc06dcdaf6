#pragma once

#include <cstdint>
#include <iosfwd>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"
#include "render/name_table.hpp"
#include "render/rule_name.hpp"

namespace peg_trees {

// Whether a printer flushes its stream at every line break. An interactive program flushes, so
// that a tree appears line by line as it is printed; a program writing a large tree to a file or
// a pipe does not, and lets the stream's buffer decide when to write.
enum class line_flush { every_line, none };

// Everything concrete about how a tree looks: names, brackets, quotes, separators, line breaks
// with their indentation, and the widths of these pieces. Where lines break is decided by the
// layout walker, which reaches the printer only through these operations; `indent` is the
// caller's column counter. A printer only reads nodes, and reads only `id`, `child` and the span.
//
// A printer is one of nodes of one type: tree_printer of peg::tree_node, compact_tree_printer of
// peg::compact_node, with the same operations and output.
template <class Node>
class basic_tree_printer {
 public:
  // Fills the name table from [first, last); the first entry for an id wins.
  basic_tree_printer(std::ostream& out, std::int32_t width, const rule_name_entry* first,
                     const rule_name_entry* last, line_flush flush = line_flush::every_line);
  basic_tree_printer(const basic_tree_printer&) = delete;
  basic_tree_printer& operator=(const basic_tree_printer&) = delete;
  basic_tree_printer(basic_tree_printer&&) = delete;
  basic_tree_printer& operator=(basic_tree_printer&&) = delete;
  virtual ~basic_tree_printer() = default;

  [[nodiscard]] virtual int line_width() const;
  [[nodiscard]] virtual bool is_leaf(const Node& node) const;
  [[nodiscard]] virtual bool is_hidden(const Node& node) const;
  virtual void open_node(const Node& node, bool break_lines, int& indent, int depth) const;
  virtual void close_node(const Node& node, bool break_lines, int& indent, int depth) const;
  [[nodiscard]] virtual int open_width(const Node& node) const;
  [[nodiscard]] virtual int close_width(const Node& node) const;
  virtual void print_leaf(const Node& node, int& indent, bool break_lines) const;
  [[nodiscard]] virtual int leaf_width(const Node& node) const;
  [[nodiscard]] virtual int separator_width(const Node& node, bool break_lines, int& indent,
                                            int depth) const;
  virtual void print_separator(const Node& node, bool break_lines, int& indent, int depth) const;
  [[nodiscard]] virtual int rule_name_length(const Node& node) const;
  virtual void print_rule_name(const Node& node) const;

 private:
  // A newline, a flush unless the printer was built without, then `indent` blanks.
  void line_break(int indent) const;

  name_table names_;
  std::ostream* out_;
  std::int32_t width_;
  line_flush flush_;
};

using tree_printer = basic_tree_printer<peg::tree_node>;
using compact_tree_printer = basic_tree_printer<peg::compact_node>;
extern template class basic_tree_printer<peg::tree_node>;
extern template class basic_tree_printer<peg::compact_node>;

}  // namespace peg_trees
