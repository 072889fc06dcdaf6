#pragma once

#include <cstdio>
#include <cstdlib>

#include "peg/compact_node.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_node.hpp"

// Property checks shared by the fuzz targets: a violated property is reported by name and aborts,
// so that libFuzzer records the input.
namespace peg_trees::fuzz {

inline void require(bool condition, const char* property) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
  }
}

template <class Node>
int count_children(const Node& node) {
  int count = 0;
  for (const Node* child = node.child; child != nullptr; child = child->next) {
    ++count;
  }
  return count;
}

// Releases the context's tree through the pool's post-order release and drain: afterwards the
// pool must hold no node, in use or free.
template <class Node>
void dispose_and_check(peg::basic_tree_context<Node>& context) {
  peg::basic_node_pool<Node>& pool = peg::detail::tree_access::pool(context);
  pool.release_chain(context.root());
  *peg::detail::tree_access::root_link(context) = nullptr;
  peg::detail::tree_access::tail(context) = peg::detail::tree_access::root_link(context);
  pool.drain();
  require(context.allocated_count() == 0 && context.free_count() == 0,
          "disposal returns every node");
}

}  // namespace peg_trees::fuzz
