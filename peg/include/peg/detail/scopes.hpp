#pragma once

#include "peg/compact_node.hpp"
#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"

namespace peg::detail {

// Gives one rule invocation its own node. On entry the node is linked at the insertion point and
// the insertion point moves to its `child` link, so the rule's body builds the node's children.
// When the rule has matched, `keep` sets the node's end, gives the node its shape (peg::shape:
// kept, folded, spliced into its parent's chain or dropped when empty) and moves the insertion
// point behind what is left of it. A node that was not kept, because the body failed or an
// exception passed through the rule, is released with everything below it when the scope ends.
// The scope never moves the cursor: a failing body has already put it back.
//
// The scope holds no reference to the cursor or to a result flag: the rule hands it the end
// position, so the cursor stays a plain local that the compiler can keep in a register.
template <shape Shape, class Node = tree_node>
class node_scope {
 public:
  PEG_ALWAYS_INLINE node_scope(basic_tree_context<Node>& context, rule_id id, cursor at)
      : link_(tree_access::tail(context)),
        node_(tree_access::pool(context).acquire_node_at(link_, id, at, at)),
        context_(context) {
    tree_access::tail(context) = &node_->child;
  }
  node_scope(const node_scope&) = delete;
  node_scope& operator=(const node_scope&) = delete;
  node_scope(node_scope&&) = delete;
  node_scope& operator=(node_scope&&) = delete;

  PEG_ALWAYS_INLINE void keep(cursor end) noexcept {
    Node* const node = node_;
    // The node was made here, while the pool makes nodes in its text.
    set_node_end(*node, end, detail::made_in_text{});
    if constexpr (Shape == shape::splice) {
      tree_access::splice(context_, link_);
    } else if constexpr (Shape == shape::drop_empty) {
      tree_access::drop_if_empty(context_, link_);
    } else {
      if constexpr (Shape == shape::fold) {
        tree_access::collapse(context_, node);
      }
      tree_access::tail(context_) = &node->next;
    }
    link_ = nullptr;
  }

  PEG_ALWAYS_INLINE ~node_scope() {
    if (link_ != nullptr) {
      tree_access::discard_from(context_, link_);
    }
  }

 private:
  link_of<Node>* link_;  // where the scope's node is stored; null once the node is kept
  Node* node_;           // the scope's node
  basic_tree_context<Node>& context_;
};

// Wraps one attempt that can link nodes and then fail: unless the attempt is kept, because it
// failed or an exception passed through it, everything it linked is released when the scope
// ends and the insertion point goes back to where the attempt began.
template <class Node = tree_node>
class rollback_scope {
 public:
  explicit rollback_scope(basic_tree_context<Node>& context) noexcept
      : link_(tree_access::tail(context)), context_(context) {}
  rollback_scope(const rollback_scope&) = delete;
  rollback_scope& operator=(const rollback_scope&) = delete;
  rollback_scope(rollback_scope&&) = delete;
  rollback_scope& operator=(rollback_scope&&) = delete;

  PEG_ALWAYS_INLINE void keep() noexcept { link_ = nullptr; }

  PEG_ALWAYS_INLINE ~rollback_scope() {
    if (link_ != nullptr) {
      if (*link_ != nullptr) {
        tree_access::discard_from(context_, link_);
      } else {
        tree_access::tail(context_) = link_;  // the attempt linked nothing
      }
    }
  }

 private:
  link_of<Node>* link_;  // the insertion point when the attempt began; null once it is kept
  basic_tree_context<Node>& context_;
};

}  // namespace peg::detail
