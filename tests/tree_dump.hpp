#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "grammar/rule_ids.hpp"
#include "peg/compact_node.hpp"
#include "peg/trace.hpp"
#include "peg/tree_node.hpp"

namespace peg_trees::testing {

// The tests' one text of a tree chain for comparisons: each node as its name and its half-open
// span in offsets from the start of the text, children in parentheses, siblings separated by
// blanks, e.g. "expr[0,3)(int[0,1) op[1,2) int[2,3))". A rule without a name in the table shows
// as '#' and its id.
struct dump_name {
  peg::rule_id rule_id;
  const char* name;
};

// The expression grammar's names; the operator leaf is "op".
inline constexpr dump_name expression_names[] = {
    {atom_id, "atom"}, {mexpr_id, "mexpr"}, {int_id, "int"}, {expr_id, "expr"}, {operator_id, "op"},
};

namespace detail {

// `Names` is a range of entries with a `rule_id` and a `name`, as the renderer's tables are.
template <class Names>
void append_name(std::string& out, peg::rule_id id, const Names& names) {
  for (const auto& entry : names) {
    if (entry.rule_id == id) {
      out += entry.name;
      return;
    }
  }
  out += '#';
  out += std::to_string(id);
}

// A chain from its first node: `fields(node)` gives the node's rule id, begin and end offsets,
// first child and next sibling, `none` ends a chain.
template <class Node, class Fields, class Names>
void append_chain(std::string& out, Node first, Node none, const Fields& fields,
                  const Names& names) {
  for (Node node = first; node != none;) {
    const auto [id, begin, end, child, next] = fields(node);
    if (node != first) {
      out += ' ';
    }
    append_name(out, id, names);
    out += '[' + std::to_string(begin) + ',' + std::to_string(end) + ')';
    if (child != none) {
      out += '(';
      append_chain(out, child, none, fields, names);
      out += ')';
    }
    node = next;
  }
}

}  // namespace detail

// Of either node type, peg::tree_node or peg::compact_node.
template <class Node, class Names = std::span<const dump_name>>
std::string dump_chain(const Node* first, const char* text, const Names& names = expression_names) {
  struct fields {
    peg::rule_id id;
    std::ptrdiff_t begin;
    std::ptrdiff_t end;
    const Node* child;
    const Node* next;
  };
  std::string out;
  detail::append_chain(
      out, first, static_cast<const Node*>(nullptr),
      [text](const Node* node) {
        return fields{node->id, peg::node_begin(*node) - text, peg::node_end(*node) - text,
                      node->child, node->next};
      },
      names);
  return out;
}

// The same text of the chain that begins at node `first` of a trace's replay.
template <class Names = std::span<const dump_name>>
std::string dump_chain(const peg::trace_replay& replay, std::int32_t first,
                       const Names& names = expression_names) {
  struct fields {
    peg::rule_id id;
    std::size_t begin;
    std::size_t end;
    std::int32_t child;
    std::int32_t next;
  };
  std::string out;
  detail::append_chain(
      out, first, peg::no_node,
      [&replay](std::int32_t number) {
        const peg::replayed_node& node = replay.node(number);
        return fields{node.rule, node.begin, node.end, node.child, node.next};
      },
      names);
  return out;
}

template <class Node>
int count_nodes(const Node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

}  // namespace peg_trees::testing
