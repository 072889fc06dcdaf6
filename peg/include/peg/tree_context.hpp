#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "peg/compact_node.hpp"
#include "peg/depth.hpp"
#include "peg/fatal_check.hpp"
#include "peg/inlining.hpp"
#include "peg/node_pool.hpp"
#include "peg/step_budget.hpp"
#include "peg/text_bound.hpp"
#include "peg/tree_node.hpp"

namespace peg {

template <class Node>
class basic_tree_context;

namespace detail {

struct tree_access;

// The state of a tree being built: the chain of top-level nodes, the insertion point at which the
// next node is linked, and the pool that owns every node. A base class of tree_context, so that
// it comes first in the object, ahead of the depth count and the text's end: the matching path
// reads `tail` and the pool at every node.
template <class Node>
class tree_state {
  friend class peg::basic_tree_context<Node>;
  friend struct tree_access;

  explicit tree_state(typename basic_node_pool<Node>::block_sizes sizes) noexcept : pool_(sizes) {}
  tree_state() = default;

  link_of<Node> root_ = nullptr;
  link_of<Node>* tail_ = &root_;
  basic_node_pool<Node> pool_;
};

}  // namespace detail

// One tree while it is built and after. Between operations the link that the insertion point
// designates is null and belongs to the tree, so every node in use is reachable from `root()`
// and every other node of the pool is on its free list. Every tree context counts recursion
// depth (peg::depth_limit) and steps (peg::step_budget), can hold its tree to a memory limit,
// and can be told where its text ends (peg::text_bound). Its size and members are the same in
// every build, checked or not. A context parses again once its tree is cleared (or after a
// parse that failed, which leaves none); the checked build stops a parse on a context that still
// holds a tree, which would follow it.
//
// The node type is the context's: peg::tree_context builds the classic tree_node (48 bytes, a
// polymorphic class) and peg::compact_tree_context the compact_node (20 bytes, no table
// pointer, spans of at most 4 GiB - 1 that count from the start of the text being parsed),
// which large trees want. A compact context's spans count from the text of its outermost
// parse, which peg::parse gives it; rules matched outside peg::parse on a compact context need
// start_text first. The build policies, the shapes,
// the trace and peg::parse take either; a grammar's context derives from the one it wants.
template <class Node>
class basic_tree_context : private detail::tree_state<Node>,
                           public depth_limit,
                           public step_budget,
                           public text_bound {
  using state = detail::tree_state<Node>;
  using state::pool_;
  using state::root_;
  using state::tail_;

 public:
  using node_type = Node;

  basic_tree_context() = default;
  explicit basic_tree_context(typename basic_node_pool<Node>::block_sizes sizes) noexcept
      : state(sizes) {}
  // The insertion point may designate the root link, so the context never moves.
  basic_tree_context(const basic_tree_context&) = delete;
  basic_tree_context& operator=(const basic_tree_context&) = delete;
  basic_tree_context(basic_tree_context&&) = delete;
  basic_tree_context& operator=(basic_tree_context&&) = delete;
  ~basic_tree_context() { clear(); }

  // The first top-level node, or null when the tree is empty.
  [[nodiscard]] Node* root() const noexcept { return root_; }

  // The pool's counts: the nodes it has made and not deleted (the peak number in use since it
  // was last cleared), and those of them that are free.
  [[nodiscard]] std::int32_t allocated_count() const noexcept { return pool_.allocated_count(); }
  [[nodiscard]] std::int32_t free_count() const noexcept { return pool_.free_count(); }

  // The bytes that the tree's storage may take: the pool's blocks, which come 256 nodes and more
  // at a time, and in a trace context the trace's storage. A parse whose tree would need more
  // fails, and the tree is as it was before it; memory_exceeded() then says so. No limit by
  // default; a limit below what is used already lets the tree grow no more.
  void set_memory_limit(std::size_t bytes) noexcept { pool_.budget().set_limit(bytes); }
  [[nodiscard]] std::size_t memory_limit() const noexcept { return pool_.budget().limit(); }
  // The bytes the tree's storage takes now.
  [[nodiscard]] std::size_t memory_used() const noexcept { return pool_.budget().used(); }
  // Whether the last parse failed because its tree would have passed the memory limit.
  [[nodiscard]] bool memory_exceeded() const noexcept { return pool_.budget().exceeded(); }

  // Makes `text` the start that the spans of the nodes to come count from, for rules matched on a
  // context of compact nodes outside peg::parse (which does this itself); the context must hold
  // no tree. Nothing for classic nodes.
  void start_text(const char* text) noexcept {
    PEG_FATAL_CHECK(root_ == nullptr);
    pool_.start_text(text);
  }

  // Ends the tree: the pool deletes every node at once, in use or free, so that the release costs
  // the blocks, not a walk over the nodes. Both counts are 0 afterwards.
  void clear() noexcept {
    root_ = nullptr;
    tail_ = &root_;
    pool_.delete_all();
  }

 private:
  friend struct detail::tree_access;

  // Links a childless node at the insertion point and moves the insertion point behind it.
  PEG_ALWAYS_INLINE void add_leaf(rule_id id, const char* begin, const char* end) {
    Node* const leaf = pool_.acquire_node_at(tail_, id, begin, end);
    tail_ = &leaf->next;
  }

  // Folds a node with exactly one child into that child: the node keeps its place in its
  // parent's chain and takes the child's kind, span and children; the child goes back to the
  // pool. Nodes with no child or with several are left as they are.
  PEG_ALWAYS_INLINE void collapse(Node* node) noexcept {
    PEG_FATAL_CHECK(node->next == nullptr);
    const link_of<Node> link = node->child;
    if (link == nullptr) {
      return;
    }
    Node* const only = link;
    if (only->next != nullptr) {
      return;
    }
    node->id = only->id;
    node->next = only->next;
    node->child = only->child;
    copy_span(*node, *only);
    pool_.free_linked(link, only);
  }

  // Puts the children of the node stored in `link` in its place, in their order, and returns the
  // node alone to the pool; with no children the link is emptied. The insertion point must be
  // the end of the node's chain of children, as when its rule's body has just matched; it is then
  // the end of the chain that holds them, or `link` when there were none.
  PEG_ALWAYS_INLINE void splice(link_of<Node>* link) noexcept {
    const link_of<Node> held = *link;
    Node* const node = held;
    PEG_FATAL_CHECK(node->next == nullptr);
    if (node->child == nullptr) {
      tail_ = link;
    }
    *link = node->child;
    pool_.free_linked(held, node);
  }

  // Removes the node stored in `link` when it has no children, returning it to the pool and
  // making `link` the insertion point again; a node with children stays, and the insertion
  // point moves behind it.
  PEG_ALWAYS_INLINE void drop_if_empty(link_of<Node>* link) noexcept {
    const link_of<Node> held = *link;
    Node* const node = held;
    PEG_FATAL_CHECK(node->next == nullptr);
    if (node->child != nullptr) {
      tail_ = &node->next;
      return;
    }
    *link = nullptr;
    tail_ = link;
    pool_.free_linked(held, node);
  }

  // Releases whatever is stored in `link` (a node and everything linked after it and below it),
  // clears the link and makes it the insertion point again: the undo step of both scopes. It is
  // the path of failed attempts, so it stays out of line and the matching path stays compact.
  PEG_NEVER_INLINE void discard_from(link_of<Node>* link) noexcept {
    pool_.release_chain(*link);
    *link = nullptr;
    tail_ = link;
  }
};

// The context of the classic tree, and that of the compact one.
using tree_context = basic_tree_context<tree_node>;
using compact_tree_context = basic_tree_context<compact_node>;

// A context that builds a tree: one derived from a basic_tree_context of its node type.
template <class Context>
concept tree_building = requires {
  typename Context::node_type;
}
&&std::derived_from<Context, basic_tree_context<typename Context::node_type>>;

// The node type of a tree context.
template <class Context>
using node_type_of = typename Context::node_type;

namespace detail {

// The runtime's access to a tree context's insides: the scopes, the leaf rule, peg::parse and
// the checked build's checks, and white-box tests.
struct tree_access {
  template <class Node>
  [[nodiscard]] static link_of<Node>*& tail(basic_tree_context<Node>& context) noexcept {
    return context.tail_;
  }
  template <class Node>
  [[nodiscard]] static link_of<Node>* tail(const basic_tree_context<Node>& context) noexcept {
    return context.tail_;
  }
  template <class Node>
  [[nodiscard]] static link_of<Node>* root_link(basic_tree_context<Node>& context) noexcept {
    return &context.root_;
  }
  template <class Node>
  [[nodiscard]] static basic_node_pool<Node>& pool(basic_tree_context<Node>& context) noexcept {
    return context.pool_;
  }
  // Makes `text` what the spans of the context's nodes count from, as the outermost parse over a
  // text begins. A tree context of compact nodes that still holds a tree (which peg::parse
  // clears, or refuses for a traced context, before it gets here) takes only the text that tree
  // lies in, and not after its spans were moved onto it from a copy: a tree over two texts cannot
  // be read, so another text is refused with std::logic_error and the tree is left as it was.
  template <class Node>
  static void start_text(basic_tree_context<Node>& context, const char* text) {
    if constexpr (std::same_as<Node, compact_node>) {
      basic_node_pool<Node>& pool = context.pool_;
      if (context.root_ == nullptr) {
        pool.start_text(text);
      } else if (pool.text() != text || !pool.makes_nodes_in_text()) {
        throw std::logic_error(
            "peg::parse: a context of compact nodes that holds the tree of another text");
      }
    } else {
      static_cast<void>(context);
      static_cast<void>(text);
    }
  }
  // Moves the spans of the context's tree, which lie in a copy of a text, onto the text.
  template <class Node>
  static void move_text(basic_tree_context<Node>& context, const char* text) noexcept {
    context.pool_.move_text(text);
  }
  template <class Node>
  PEG_ALWAYS_INLINE static void add_leaf(basic_tree_context<Node>& context, rule_id id,
                                         const char* begin, const char* end) {
    context.add_leaf(id, begin, end);
  }
  template <class Node>
  PEG_ALWAYS_INLINE static void collapse(basic_tree_context<Node>& context, Node* node) noexcept {
    context.collapse(node);
  }
  template <class Node>
  PEG_ALWAYS_INLINE static void splice(basic_tree_context<Node>& context,
                                       link_of<Node>* link) noexcept {
    context.splice(link);
  }
  template <class Node>
  PEG_ALWAYS_INLINE static void drop_if_empty(basic_tree_context<Node>& context,
                                              link_of<Node>* link) noexcept {
    context.drop_if_empty(link);
  }
  template <class Node>
  static void discard_from(basic_tree_context<Node>& context, link_of<Node>* link) noexcept {
    context.discard_from(link);
  }
};

}  // namespace detail

}  // namespace peg
