#pragma once

#include "peg/config.hpp"
#include "peg/depth.hpp"
#include "peg/fatal_check.hpp"
#include "peg/inlining.hpp"
#include "peg/node_pool.hpp"
#include "peg/text_bound.hpp"
#include "peg/tree_node.hpp"

namespace peg {

// One tree while it is built and after: the chain of top-level nodes, the insertion point at
// which the next node is linked, and the pool that owns every node. Between operations the link
// that `tail` designates is null and belongs to the tree, so every node in use is reachable from
// `root` and every other node of the pool is on its free list.
class tree_context : public depth_limit, public text_bound {
 public:
  tree_context() = default;
  explicit tree_context(node_pool::block_sizes sizes) noexcept : pool(sizes) {}
  // `tail` may designate `root`, so the context never moves.
  tree_context(const tree_context&) = delete;
  tree_context& operator=(const tree_context&) = delete;
  tree_context(tree_context&&) = delete;
  tree_context& operator=(tree_context&&) = delete;
  ~tree_context() { dispose_tree(); }

  // Links a childless node at the insertion point and moves the insertion point behind it.
  void add_leaf(rule_id id, const char* begin, const char* end) {
    tree_node* const leaf = pool.acquire_node(id, begin, end);
    *tail = leaf;
    tail = &leaf->next;
  }

  // Folds a node with exactly one child into that child: the node keeps its place in its
  // parent's chain and takes the child's kind, span and children; the child goes back to the
  // pool. Nodes with no child or with several are left as they are.
  void collapse(tree_node* node) noexcept {
    PEG_FATAL_CHECK(node->next == nullptr);
    tree_node* const only = node->child;
    if (only == nullptr || only->next != nullptr) {
      return;
    }
    node->id = only->id;
    node->next = only->next;
    node->child = only->child;
    node->begin = only->begin;
    node->end = only->end;
    pool.free_node(only);
  }

  // Releases whatever is stored in `link` (a node and everything linked after it and below it),
  // clears the link and makes it the insertion point again: the undo step of both scopes. It is
  // the path of failed attempts, so it stays out of line and the matching path stays compact.
  PEG_NEVER_INLINE void discard_from(tree_node** link) noexcept {
    pool.release_chain(*link);
    *link = nullptr;
    tail = link;
  }

  tree_node* root = nullptr;
  tree_node** tail = &root;
  node_pool pool;

 private:
  // Ends the tree: the pool deletes every node at once, in use or free, so that the release costs
  // the blocks, not a walk over the nodes.
  void dispose_tree() noexcept {
    root = nullptr;
    tail = &root;
    pool.delete_all();
  }
};

}  // namespace peg
