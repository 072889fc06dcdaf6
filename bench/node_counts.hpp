#pragma once

#include <cstddef>
#include <tao/pegtl/contrib/parse_tree.hpp>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"

// Node counts of both peers' trees, so that a PEGTL row can check it kept as many nodes as ours.
namespace peg_trees::bench {

// The nodes below a PEGTL parse-tree node (its root stands for the whole input and is not one).
inline std::size_t count_below(const tao::pegtl::parse_tree::node& node) {
  std::size_t count = 0;
  for (const auto& child : node.children) {
    count += 1 + count_below(*child);
  }
  return count;
}

// The nodes of a chain of our trees: `node`, the siblings after it and everything below them.
template <class Node>
std::size_t count_ours(const Node* node) {
  std::size_t count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_ours<Node>(node->child);
  }
  return count;
}

}  // namespace peg_trees::bench
