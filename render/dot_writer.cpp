#include "render/dot_writer.hpp"

#include <cstddef>
#include <cstring>
#include <ostream>
#include <vector>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"

#include "render/name_table.hpp"
#include "render/utf8_sequence.hpp"

namespace peg_trees {

namespace {

// `[at, end)` as the inside of a DOT string that graphviz shows as those characters.
void write_label_text(std::ostream& out, const char* at, const char* end) {
  while (at != end) {
    const detail::utf8_sequence sequence = detail::next_utf8_sequence(at, end);
    const auto byte = static_cast<unsigned char>(*at);
    if (!sequence.well_formed) {
      out << "\xEF\xBF\xBD";  // U+FFFD
    } else if (byte == '"' || byte == '\\') {
      out << '\\' << *at;
    } else if (byte == '&') {
      out << "&amp;";
    } else if (byte == '\n') {
      out << "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      // U+2400 + byte, or U+2421 for DEL: E2 90 80+byte, E2 90 A1.
      const unsigned picture = byte == 0x7F ? 0x21U : byte;
      out << "\xE2\x90" << static_cast<char>(0x80U + picture);
    } else {
      out.write(at, static_cast<std::streamsize>(sequence.length));
    }
    at += sequence.length;
  }
}

template <class Node>
void write_label(std::ostream& out, const Node& node, const name_table& names) {
  out << " [label=\"";
  const char* const name = names.find(node.id);
  if (name != nullptr) {
    write_label_text(out, name, name + std::strlen(name));
  }
  if (node.child == nullptr) {
    if (name != nullptr) {
      out << "\\n";
    }
    out << '\'';
    write_label_text(out, peg::node_begin(node), peg::node_end(node));
    out << '\'';
  }
  out << "\"];\n";
}

}  // namespace

template <class Node>
void write_dot(std::ostream& out, const Node& node, const rule_name_entry* first,
               const rule_name_entry* last) {
  const name_table names(first, last);
  out << "digraph tree {\n"
         "  node [shape=box];\n";
  // Nodes are numbered in the order they are written, depth first. Each entry is a node whose
  // label is written and whose children are still to come, with its number.
  struct pending {
    const Node* child;  // the next child to write
    std::size_t parent;
  };
  std::vector<pending> stack;
  std::size_t count = 0;
  out << "  n0";
  write_label(out, node, names);
  stack.push_back({node.child, count++});
  while (!stack.empty()) {
    pending& top = stack.back();
    if (top.child == nullptr) {
      stack.pop_back();
      continue;
    }
    const Node& child = *top.child;
    top.child = child.next;
    const std::size_t number = count++;
    out << "  n" << top.parent << " -> n" << number << ";\n  n" << number;
    write_label(out, child, names);
    stack.push_back({child.child, number});
  }
  out << "}\n";
}

template void write_dot(std::ostream&, const peg::tree_node&, const rule_name_entry*,
                        const rule_name_entry*);
template void write_dot(std::ostream&, const peg::compact_node&, const rule_name_entry*,
                        const rule_name_entry*);

}  // namespace peg_trees
