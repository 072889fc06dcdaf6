#include "render/json_writer.hpp"

#include <cstring>
#include <ostream>
#include <vector>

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
      out.write(at, static_cast<std::streamsize>(sequence.length));
    }
    at += sequence.length;
  }
  out << '"';
}

// Everything of a node's object up to its children or its text, and that text for a leaf.
void write_node_start(std::ostream& out, const peg::tree_node& node, const char* text,
                      const name_table& names) {
  out << "{\"id\":" << node.id << ",\"rule\":";
  if (const char* const name = names.find(node.id); name != nullptr) {
    write_string(out, name, name + std::strlen(name));
  } else {
    out << "null";
  }
  out << ",\"begin\":" << node.begin - text << ",\"end\":" << node.end - text;
  if (node.child == nullptr) {
    out << ",\"text\":";
    write_string(out, node.begin, node.end);
    out << '}';
  } else {
    out << ",\"children\":[";
  }
}

}  // namespace

void write_json(std::ostream& out, const peg::tree_node& node, const char* text,
                const rule_name_entry* first, const rule_name_entry* last) {
  const name_table names(first, last);
  // The inner nodes whose children are being written: for each, the next child to write and
  // whether one was written already (and a comma is due).
  struct pending {
    const peg::tree_node* child;
    bool started;
  };
  std::vector<pending> stack;
  write_node_start(out, node, text, names);
  if (node.child != nullptr) {
    stack.push_back({node.child, false});
  }
  while (!stack.empty()) {
    pending& top = stack.back();
    if (top.child == nullptr) {
      out << "]}";
      stack.pop_back();
      continue;
    }
    const peg::tree_node& child = *top.child;
    top.child = child.next;
    if (top.started) {
      out << ',';
    }
    top.started = true;
    write_node_start(out, child, text, names);
    if (child.child != nullptr) {
      stack.push_back({child.child, false});
    }
  }
  out << '\n';
}

}  // namespace peg_trees
