#pragma once

#include <concepts>

#include "peg/cursor.hpp"
#include "peg/detail/trace_recorder.hpp"
#include "peg/scopes.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_kind.hpp"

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

template <tree_kind Kind, rule_id Id, class Body, class Context>
bool traced_node_rule(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  tree_context& tree = context;
  const cursor begin = at;
  recorder.rule_entered(Id, false, begin);
  tree_node** const link = tree.tail;
  const bool reused = tree.pool.free_count() > 0;
  node_scope<Kind> scope(tree, Id, at);
  tree_node* const node = *link;
  recorder.node_linked(node, link, &tree.root, reused);
  if (!Body::match(at, context)) {
    recorder.chain_released(node);
    recorder.rule_ended(Id, false, begin, at, false);
    return false;
  }
  const tree_node* const first_child = node->child;
  const auto free_before = tree.pool.free_count();
  scope.keep(at);
  recorder.node_kept(node, at);
  if (tree.pool.free_count() != free_before) {
    recorder.node_folded(node, first_child);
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
  tree_node** const link = tree.tail;
  const bool reused = tree.pool.free_count() > 0;
  tree.add_leaf(Id, begin, at);
  recorder.node_linked(*link, link, &tree.root, reused);
  recorder.rule_ended(Id, true, begin, at, true);
  return true;
}

// A repetition's step (Keep) or a look-ahead's operand (never kept): what it linked is released
// when it fails, and always for a look-ahead.
template <class Body, bool Keep, class Context>
bool traced_attempt(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  tree_context& tree = context;
  tree_node** const link = tree.tail;
  rollback_scope scope(tree);
  const bool matched = Body::match(at, context);
  if (Keep && matched) {
    scope.keep();
  } else if (*link != nullptr) {
    recorder.chain_released(*link);
  }
  return matched;
}

}  // namespace peg::detail
