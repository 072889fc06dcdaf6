#pragma once

#include <concepts>

#include "peg/chars.hpp"
#include "peg/combinators.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/traced_rules.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/scopes.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_kind.hpp"

namespace peg {

// The three wrappers below take any context derived from tree_context, so that a grammar can
// carry state of its own in its context, and hand that context on to their bodies unchanged.

// A rule with a node of its own (`expr`, `mexpr`, `atom`): a node_scope around the body, which
// keeps the node when the body matched.
template <tree_kind Kind, rule_id Id, class Body>
struct node_rule {
  static_assert(detail::defined<Body>, PEG_UNDEFINED_OPERAND_MESSAGE);

  template <std::derived_from<tree_context> Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (detail::traced<Context>) {
      return detail::traced_node_rule<Kind, Id, Body>(at, context);
    }
    node_scope<Kind> scope(context, Id, at);
    if (!Body::match(at, context)) {
      return false;
    }
    scope.keep(at);
    return true;
  }
};

// A leaf: once the body has matched, a childless node spanning the matched text is linked.
template <rule_id Id, class Body>
struct leaf_rule {
  static_assert(detail::defined<Body>, PEG_UNDEFINED_OPERAND_MESSAGE);

  template <std::derived_from<tree_context> Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (detail::traced<Context>) {
      return detail::traced_leaf_rule<Id, Body>(at, context);
    }
    const cursor begin = at;
    if (!Body::match(at, context)) {
      return false;
    }
    context.add_leaf(Id, begin, at);
    return true;
  }
};

// One step of a repetition whose element can link nodes and then fail: a rollback_scope around
// it, so that a failed step leaves no trace and the enclosing rule can go on.
template <class Body>
struct rollback_step {
  static_assert(detail::defined<Body>, PEG_UNDEFINED_OPERAND_MESSAGE);

  template <std::derived_from<tree_context> Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (detail::traced<Context>) {
      return detail::traced_attempt<Body, true>(at, context);
    }
    rollback_scope scope(context);
    if (!Body::match(at, context)) {
      return false;
    }
    scope.keep();
    return true;
  }
};

// A step that begins with a leaf over one character, such as an operator and its operand: when
// the character is not there, which ends every repetition, the step fails before it has linked
// anything, so it is tested before the scope is entered.
template <rule_id Id, unsigned char... Cs, class... Rest>
struct rollback_step<seq<leaf_rule<Id, one<Cs...>>, Rest...>> {
  template <std::derived_from<tree_context> Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    cursor probe = at;
    if (!one<Cs...>::match(probe, context)) {
      return false;
    }
    if constexpr (detail::traced<Context>) {
      return detail::traced_attempt<seq<leaf_rule<Id, one<Cs...>>, Rest...>, true>(at, context);
    }
    rollback_scope scope(context);
    if (!seq<leaf_rule<Id, one<Cs...>>, Rest...>::match(at, context)) {
      return false;
    }
    scope.keep();
    return true;
  }
};

// Build policies. A grammar is written once against a policy's three wrappers; the recognizer's
// policy makes each wrapper the bare body, the tree builders' policies add the scopes. The two
// tree policies differ only in the variant of node_scope.
struct recognize {
  template <rule_id, class Body>
  using node = Body;
  template <rule_id, class Body>
  using leaf = Body;
  template <class Body>
  using step = Body;
};

template <tree_kind Kind>
struct build_tree {
  template <rule_id Id, class Body>
  using node = node_rule<Kind, Id, Body>;
  template <rule_id Id, class Body>
  using leaf = leaf_rule<Id, Body>;
  template <class Body>
  using step = rollback_step<Body>;
};

using build_parse_tree = build_tree<tree_kind::parse_tree>;
using build_syntax_tree = build_tree<tree_kind::syntax_tree>;

}  // namespace peg
