#pragma once

#include <concepts>

#include "peg/cursor.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/detail/trace_recorder.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"

namespace peg::detail {

// A context that records a trace (peg::trace_context). The build policies' wrappers and the
// look-aheads test this with `if constexpr` and run the variants below, so that every other
// context compiles to exactly what it did without them.
template <class Context>
concept traced =
    std::derived_from<Context, trace_recorder> && std::derived_from<Context, tree_context>;

// The variants run the same scopes as the plain wrappers, in the same order, and tell the
// recorder what each step did to the tree. A failure is recorded before the scope undoes it,
// while the chain to be released is still linked.

template <shape Shape, rule_id Id, class Body, class Context>
bool traced_node_rule(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  tree_context& tree = context;
  const cursor begin = at;
  recorder.rule_entered(Id, false, begin);
  tree_node** const link = tree_access::tail(tree);
  const bool reused = tree.free_count() > 0;
  node_scope<Shape> scope(tree, Id, at);
  tree_node* const node = *link;
  recorder.node_linked(node, link, tree_access::root_link(tree), reused);
  if (!Body::match(at, context)) {
    recorder.chain_released(node);
    recorder.rule_ended(Id, false, begin, at, false);
    return false;
  }
  const tree_node* const first_child = node->child;
  const bool one_child = first_child != nullptr && first_child->next == nullptr;
  recorder.node_kept(node, at);
  if constexpr (Shape == shape::splice) {
    recorder.node_spliced(node);
  } else if constexpr (Shape == shape::drop_empty) {
    if (first_child == nullptr) {
      recorder.node_dropped(node);
    }
  }
  scope.keep(at);
  if constexpr (Shape == shape::fold) {
    if (one_child) {
      recorder.node_folded(node, first_child);
    }
  }
  recorder.rule_ended(Id, false, begin, at, true);
  return true;
}

template <rule_id Id, class Body, class Context>
bool traced_leaf_rule(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  tree_context& tree = context;
  const cursor begin = at;
  recorder.rule_entered(Id, true, begin);
  if (!Body::match(at, context)) {
    recorder.rule_ended(Id, true, begin, at, false);
    return false;
  }
  tree_node** const link = tree_access::tail(tree);
  const bool reused = tree.free_count() > 0;
  tree_access::add_leaf(tree, Id, begin, at);
  recorder.node_linked(*link, link, tree_access::root_link(tree), reused);
  recorder.rule_ended(Id, true, begin, at, true);
  return true;
}

// An attempt that can link nodes and then fail (Keep: an alternative, an iteration, an optional
// operand, an entry rule) or a look-ahead's operand (never kept): what it linked is released
// when it fails, and always for a look-ahead.
template <class Body, bool Keep, class Context>
bool traced_attempt(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  tree_context& tree = context;
  tree_node** const link = tree_access::tail(tree);
  rollback_scope scope(tree);
  const bool matched = Body::match(at, context);
  if (Keep && matched) {
    scope.keep();
  } else if (*link != nullptr) {
    recorder.chain_released(*link);
  }
  return matched;
}

// A release that the runtime makes outside the scopes (peg::parse undoing a match that reached
// the depth limit), recorded before it happens.
template <class Context>
void trace_release(Context& context, tree_node* const* link) {
  if (*link != nullptr) {
    trace_recorder& recorder = context;
    recorder.chain_released(*link);
  }
}

}  // namespace peg::detail
