/*
 * Serializes a tree as nested JSON arrays without recursion. write_json keeps a stack with one
 * position per open array, and write_node_start writes a leaf whole or an inner node up to its
 * first child, so a closing bracket is owed exactly when a node has children. Rule names and leaf
 * text both go through write_string, which escapes one UTF-8 sequence at a time.
 */
#include "render/json_writer.hpp"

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

// `[at, end)` as a JSON string, quotes included.
void write_string(std::ostream& out, const char* at, const char* end) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  out << '"';
  while (at != end) {
    const detail::utf8_sequence sequence = detail::next_utf8_sequence(at, end);
    const auto byte = static_cast<unsigned char>(*at);
    if (!sequence.well_formed) {
      out << "\xEF\xBF\xBD";  // U+FFFD
    } else if (byte == '"' || byte == '\\') {
      out << '\\' << *at;
    } else if (byte == '\n') {
      out << "\\n";
    } else if (byte == '\r') {
      out << "\\r";
    } else if (byte == '\t') {
      out << "\\t";
    } else if (byte < 0x20) {
      out << "\\u00" << hex_digits[byte >> 4U] << hex_digits[byte & 0xFU];
    } else {
      // DEL and multi-byte sequences pass through as they are, because JSON demands escapes only
      // for the quote, the backslash and bytes below 0x20.
      out.write(at, static_cast<std::streamsize>(sequence.length));
    }
    at += sequence.length;
  }
  out << '"';
}

// A leaf's object, or the start of an inner node's array: its object, children counted, up to
// its first child.
template <class Node>
void write_node_start(std::ostream& out, const Node& node, const char* text,
                      const name_table& names) {
  out << (node.child == nullptr ? "{" : "[{") << "\"id\":" << node.id << ",\"rule\":";
  if (const char* const name = names.find(node.id); name != nullptr) {
    write_string(out, name, name + std::strlen(name));
  } else {
    out << "null";
  }
  // The offsets are pointer differences, so `text` must point into the same buffer as the node's
  // span.
  out << ",\"begin\":" << peg::node_begin(node) - text << ",\"end\":" << peg::node_end(node) - text;
  if (node.child == nullptr) {
    out << ",\"text\":";
    write_string(out, peg::node_begin(node), peg::node_end(node));
    out << '}';
  } else {
    std::size_t children = 0;
    // The count stands before the children in the output, so they are walked once here and again
    // when written.
    for (const Node* child = node.child; child != nullptr; child = child->next) {
      ++children;
    }
    out << ",\"children\":" << children << '}';
  }
}

}  // namespace

template <class Node>
void write_json(std::ostream& out, const Node& node, const char* text, const rule_name_entry* first,
                const rule_name_entry* last) {
  const name_table names(first, last);
  // For each inner node whose array is open, the next child to write.
  std::vector<const Node*> stack;
  write_node_start(out, node, text, names);
  if (node.child != nullptr) {
    stack.push_back(node.child);
  }
  while (!stack.empty()) {
    const Node* const child = stack.back();
    if (child == nullptr) {
      out << ']';
      stack.pop_back();
      continue;
    }
    // Move on to the sibling before any push: afterwards the top of the stack belongs to the
    // child's own array.
    stack.back() = child->next;
    // Even the first child needs a comma, since its parent's object is already the array's first
    // element.
    out << ',';
    write_node_start(out, *child, text, names);
    if (child->child != nullptr) {
      stack.push_back(child->child);
    }
  }
  out << '\n';
}

template void write_json(std::ostream&, const peg::tree_node&, const char*, const rule_name_entry*,
                         const rule_name_entry*);
template void write_json(std::ostream&, const peg::compact_node&, const char*,
                         const rule_name_entry*, const rule_name_entry*);

}  // namespace peg_trees
