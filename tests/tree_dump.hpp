#pragma once

#include <string>

#include "grammar/rule_ids.hpp"
#include "peg/tree_node.hpp"

namespace peg_trees::testing {

// A compact text of a tree chain for comparisons: each node as its kind and its span in offsets
// from `text`, children in parentheses, siblings separated by blanks, e.g.
// "expr[0,3](int[0,1] op[1,2] int[2,3])".
inline std::string dump_chain(const peg::tree_node* node, const char* text) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (!out.empty()) {
      out += ' ';
    }
    switch (node->id) {
      case atom_id:
        out += "atom";
        break;
      case mexpr_id:
        out += "mexpr";
        break;
      case int_id:
        out += "int";
        break;
      case expr_id:
        out += "expr";
        break;
      case operator_id:
        out += "op";
        break;
      default:
        out += '#';
        out += std::to_string(node->id);
        break;
    }
    out += '[';
    out += std::to_string(node->begin - text);
    out += ',';
    out += std::to_string(node->end - text);
    out += ')';
    if (node->child != nullptr) {
      out += '(';
      out += dump_chain(node->child, text);
      out += ')';
    }
  }
  return out;
}

inline int count_nodes(const peg::tree_node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

}  // namespace peg_trees::testing
