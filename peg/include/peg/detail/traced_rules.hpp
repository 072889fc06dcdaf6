#pragma once

#include "peg/cursor.hpp"
#include "peg/detail/error_tracker.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/detail/trace_recorder.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"

namespace peg::detail {

// The variants run the same scopes as the plain wrappers, in the same order, and tell the
// recorder what each step did to the tree. A failure is recorded before the scope undoes it,
// while the chain to be released is still linked.

template <shape Shape, rule_id Id, class Body, class Context>
bool traced_node_rule(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  using node_type = node_type_of<Context>;
  basic_tree_context<node_type>& tree = context;
  const cursor begin = at;
  recorder.rule_entered(Id, false, begin);
  link_of<node_type>* const link = tree_access::tail(tree);
  const bool reused = tree.free_count() > 0;
  node_scope<applied_shape<Shape, Body>(), node_type> scope(tree, Id, at);
  node_type* const node = *link;
  recorder.node_linked(node, link, tree_access::root_link(tree), reused);
  if (!peg::match<Body>(at, context)) {
    recorder.chain_released(node);
    recorder.rule_ended(Id, false, begin, at, false);
    return false;
  }
  const node_type* const first_child = node->child;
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
  using node_type = node_type_of<Context>;
  basic_tree_context<node_type>& tree = context;
  const cursor begin = at;
  recorder.rule_entered(Id, true, begin);
  if (!peg::match<Body>(at, context)) {
    recorder.rule_ended(Id, true, begin, at, false);
    return false;
  }
  link_of<node_type>* const link = tree_access::tail(tree);
  const bool reused = tree.free_count() > 0;
  tree_access::add_leaf(tree, Id, begin, at);
  recorder.node_linked(static_cast<node_type*>(*link), link, tree_access::root_link(tree), reused);
  recorder.rule_ended(Id, true, begin, at, true);
  return true;
}

// An attempt that can link nodes and then fail (Keep: an alternative, an iteration, an optional
// operand, an entry rule) or a look-ahead's operand (never kept): what it linked is released
// when it fails, and always for a look-ahead.
template <class Body, bool Keep, class Context>
bool traced_attempt(cursor& at, Context& context) {
  trace_recorder& recorder = context;
  using node_type = node_type_of<Context>;
  basic_tree_context<node_type>& tree = context;
  link_of<node_type>* const link = tree_access::tail(tree);
  rollback_scope<node_type> scope(tree);
  const bool matched = peg::match<Body>(at, context);
  if (Keep && matched) {
    scope.keep();
  } else if (*link != nullptr) {
    recorder.chain_released(static_cast<node_type*>(*link));
  }
  return matched;
}

// The observer of peg::trace_context (peg/matcher.hpp describes the hooks): the variants above
// for the rules and the attempts, and the terminals that the context's filter names.
struct trace_observer {
  template <class T, class Context>
  static bool terminal(cursor& at, Context& context) {
    trace_recorder& recorder = context;
    recorder.terminal_entered(at);
    if (!recorder.records_terminal(&spell_item<T>)) {
      return T::match(at, context);
    }
    const cursor start = at;
    const bool matched = T::match(at, context);
    const cursor reached = reach_of<T>(start, at, matched);
    recorder.terminal_tested(&spell_item<T>, start,
                             matched ? at : (reached != nullptr ? reached : start), matched);
    return matched;
  }

  template <class Rule, class Context>
  static bool rule(cursor& at, Context& context) {
    if constexpr (is_kind<Rule, kind::node>) {
      return traced_node_rule<Rule::node_shape, Rule::id, operand_of<Rule>>(at, context);
    } else if constexpr (is_kind<Rule, kind::leaf>) {
      return traced_leaf_rule<Rule::id, operand_of<Rule>>(at, context);
    } else {
      trace_recorder& recorder = context;
      if (!recorder.filter().records_rule(&type_name<Rule>)) {
        return Rule::match(at, context);
      }
      const cursor begin = at;
      recorder.plain_rule_entered(&type_name<Rule>, begin);
      const bool matched = Rule::match(at, context);
      recorder.plain_rule_ended(&type_name<Rule>, begin, at, matched);
      return matched;
    }
  }

  template <class E, attempt_role Role, class Context>
  static bool attempt(cursor& at, Context& context) {
    if constexpr (Role == attempt_role::absorbed) {
      return traced_attempt<E, true>(at, context);
    } else {
      cursor probe = at;
      return traced_attempt<E, false>(probe, context) == (Role == attempt_role::look_ahead);
    }
  }

  // A release that the runtime makes outside the scopes (peg::parse undoing a match that reached
  // the depth limit), recorded before it happens.
  template <class Context>
  static void released(Context& context, const link_of<node_type_of<Context>>* link) {
    if (*link != nullptr) {
      trace_recorder& recorder = context;
      recorder.chain_released(static_cast<node_type_of<Context>*>(*link));
    }
  }
};

}  // namespace peg::detail
