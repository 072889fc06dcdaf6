#pragma once

#include <cstdint>
#include <iosfwd>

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
// caller's column counter. A printer only reads nodes, and reads only `id`, `child`, `begin` and
// `end`.
class tree_printer {
 public:
  // Fills the name table from [first, last); the first entry for an id wins.
  tree_printer(std::ostream& out, std::int32_t width, const rule_name_entry* first,
               const rule_name_entry* last, line_flush flush = line_flush::every_line);
  tree_printer(const tree_printer&) = delete;
  tree_printer& operator=(const tree_printer&) = delete;
  tree_printer(tree_printer&&) = delete;
  tree_printer& operator=(tree_printer&&) = delete;
  virtual ~tree_printer() = default;

  [[nodiscard]] virtual int line_width() const;
  [[nodiscard]] virtual bool is_leaf(const peg::tree_node& node) const;
  [[nodiscard]] virtual bool is_hidden(const peg::tree_node& node) const;
  virtual void open_node(const peg::tree_node& node, bool break_lines, int& indent,
                         int depth) const;
  virtual void close_node(const peg::tree_node& node, bool break_lines, int& indent,
                          int depth) const;
  [[nodiscard]] virtual int open_width(const peg::tree_node& node) const;
  [[nodiscard]] virtual int close_width(const peg::tree_node& node) const;
  virtual void print_leaf(const peg::tree_node& node, int& indent, bool break_lines) const;
  [[nodiscard]] virtual int leaf_width(const peg::tree_node& node) const;
  [[nodiscard]] virtual int separator_width(const peg::tree_node& node, bool break_lines,
                                            int& indent, int depth) const;
  virtual void print_separator(const peg::tree_node& node, bool break_lines, int& indent,
                               int depth) const;
  [[nodiscard]] virtual int rule_name_length(const peg::tree_node& node) const;
  virtual void print_rule_name(const peg::tree_node& node) const;

 private:
  // A newline, a flush unless the printer was built without, then `indent` blanks.
  void line_break(int indent) const;

  name_table names_;
  std::ostream* out_;
  std::int32_t width_;
  line_flush flush_;
};

}  // namespace peg_trees
