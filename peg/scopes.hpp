#pragma once

#include "peg/cursor.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_kind.hpp"

namespace peg {

// Gives one rule invocation its own node. On entry the node is linked at the insertion point and
// the insertion point moves to its `child` link, so the rule's body builds the node's children.
// On exit, also when an exception passes through, the node is kept (with its end set, and folded
// by collapse in the syntax-tree variant) if the rule matched, or released with everything below
// it if not. The scope never moves the cursor: a failing body has already put it back.
template <tree_kind Kind>
class node_scope {
 public:
  node_scope(tree_context& context, rule_id id, const cursor& at, const bool& matched)
      : link_(context.tail), context_(context), cursor_(at), matched_(matched) {
    tree_node* const node = context.pool.acquire_node(id, at, at);
    *link_ = node;
    context.tail = &node->child;
  }
  node_scope(const node_scope&) = delete;
  node_scope& operator=(const node_scope&) = delete;
  node_scope(node_scope&&) = delete;
  node_scope& operator=(node_scope&&) = delete;

  ~node_scope() {
    if (matched_) {
      tree_node* const node = *link_;
      node->end = cursor_;
      if constexpr (Kind == tree_kind::syntax_tree) {
        context_.collapse(node);
      }
      context_.tail = &node->next;
    } else {
      context_.pool.release_chain(*link_);
      *link_ = nullptr;
      context_.tail = link_;
    }
  }

 private:
  tree_node** link_;  // where the scope's node is stored
  tree_context& context_;
  const cursor& cursor_;
  const bool& matched_;
};

// Wraps one step of a repetition: if the step fails, or an exception passes through, everything
// it linked is released and the insertion point goes back to where the step began.
class rollback_scope {
 public:
  rollback_scope(tree_context& context, const bool& matched) noexcept
      : link_(context.tail), context_(context), matched_(matched) {}
  rollback_scope(const rollback_scope&) = delete;
  rollback_scope& operator=(const rollback_scope&) = delete;
  rollback_scope(rollback_scope&&) = delete;
  rollback_scope& operator=(rollback_scope&&) = delete;

  ~rollback_scope() {
    if (!matched_) {
      context_.pool.release_chain(*link_);
      *link_ = nullptr;
      context_.tail = link_;
    }
  }

 private:
  tree_node** link_;
  tree_context& context_;
  const bool& matched_;
};

}  // namespace peg
