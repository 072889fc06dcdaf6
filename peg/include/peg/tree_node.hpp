#pragma once

#include <cstdint>

namespace peg {

// The kind of a node. The runtime treats it as an opaque integer; the grammar assigns the values.
using rule_id = std::int32_t;

// One node of a parse or syntax tree, in first-child/next-sibling form. A node owns nothing:
// `begin` and `end` point into the caller's text (the half-open stretch that the node covers) and
// `next` and `child` point to nodes of the same pool. Nodes are made and destroyed only by a
// node_pool; destroying one never touches its children or siblings.
//
// The classic node, 48 bytes with its table pointer; peg::compact_node is the 20-byte one.
// Code written for either reads and writes the span through peg::node_begin, peg::node_end and
// peg::set_node_end, and the links and the id as members; a link's type is peg::link_of<Node>,
// which reads and assigns as a Node* does.
class tree_node final {
 public:
  using link = tree_node*;

  tree_node(rule_id kind, const char* first, const char* last) noexcept
      : id(kind), begin(first), end(last) {}
  tree_node(const tree_node&) = delete;
  tree_node& operator=(const tree_node&) = delete;
  tree_node(tree_node&&) = delete;
  tree_node& operator=(tree_node&&) = delete;
  virtual ~tree_node() = default;

  rule_id id;
  tree_node* next = nullptr;   // next sibling; links the free list while the node is free
  tree_node* child = nullptr;  // first child; always null while the node is free
  const char* begin;
  const char* end;
};

// The type of a node's links (`next`, `child`, a tree's root and insertion point): a plain
// pointer for tree_node, peg::compact_link for compact_node.
template <class Node>
using link_of = typename Node::link;

// The span of a node, for code written for any node type.
[[nodiscard]] inline const char* node_begin(const tree_node& node) noexcept {
  return node.begin;
}
[[nodiscard]] inline const char* node_end(const tree_node& node) noexcept {
  return node.end;
}
inline void set_node_end(tree_node& node, const char* end) noexcept {
  node.end = end;
}
namespace detail {
// Says that a node was made while its pool made nodes in the text it lies in (the scope of a node
// rule knows it), which a compact node's end can use.
struct made_in_text {};
}  // namespace detail
inline void set_node_end(tree_node& node, const char* end, detail::made_in_text) noexcept {
  node.end = end;
}
// Gives `node` the span of `from`.
inline void copy_span(tree_node& node, const tree_node& from) noexcept {
  node.begin = from.begin;
  node.end = from.end;
}

}  // namespace peg
