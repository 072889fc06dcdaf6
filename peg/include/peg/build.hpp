#pragma once

#include <concepts>

#include "peg/chars.hpp"
#include "peg/combinators.hpp"
#include "peg/config.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/fatal_check.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"

namespace peg {

namespace detail {

// Whether the context's observer has the rule hook for Rule.
template <class Context, class Rule>
constexpr bool rule_observed() noexcept {
  if constexpr (observing<Context>) {
    return observes_rules<typename Context::observer, Rule, Context>;
  } else {
    return false;
  }
}

// The two wrappers below take any context derived from a tree context (peg::tree_context,
// peg::compact_tree_context), so that a grammar can carry state of its own in its context, and
// hand that context on to their bodies unchanged.

// A rule with a node of its own: a node_scope around the body, which keeps the node in its shape
// when the body matched.
template <shape Shape, rule_id Id, class Body>
struct node_rule {
  static_assert(check_operand<Body, requires { sizeof(Body); }>());
  using peg_kind = kind::node;
  using peg_operands = operands<Body>;
  static constexpr shape node_shape = Shape;
  static constexpr rule_id id = Id;

  template <tree_building Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (rule_observed<Context, node_rule>()) {
      return Context::observer::template rule<node_rule>(at, context);
    } else {
      return run(at, context);
    }
  }

  // The plain run: the node, the body, and the node kept or removed. A fold that the body's
  // matches cannot apply is a keep (applied_shape); the checked build checks that it is so.
  template <tree_building Context>
  PEG_ALWAYS_INLINE static bool run(cursor& at, Context& context) {
    constexpr shape applied = applied_shape<Shape, Body>();
    node_scope<applied, node_type_of<Context>> scope(context, Id, at);
    if (!detail::runner<Body, Context>::match(at, context)) {
      return false;
    }
#if PEG_CHECKED
    if constexpr (applied != Shape) {
      PEG_FATAL_CHECK(!scope.has_one_child());
    }
#endif
    scope.keep(at);
    return true;
  }
};

// A leaf: once the body has matched, a childless node spanning the matched text is linked. A
// body that links nodes would have them become the leaf's preceding siblings, so it does not
// compile.
template <rule_id Id, class Body>
struct leaf_rule {
  static_assert(check_operand<Body, requires { sizeof(Body); }>());
  static_assert(check<!links_nodes<Body>, linking_leaf_body<Body>>());

  using peg_kind = kind::leaf;
  using peg_operands = operands<Body>;
  static constexpr rule_id id = Id;

  template <tree_building Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (rule_observed<Context, leaf_rule>()) {
      return Context::observer::template rule<leaf_rule>(at, context);
    } else {
      return run(at, context);
    }
  }

  // The plain run: the body, then the leaf.
  template <tree_building Context>
  PEG_ALWAYS_INLINE static bool run(cursor& at, Context& context) {
    const cursor begin = at;
    if (!detail::runner<Body, Context>::match(at, context)) {
      return false;
    }
    tree_access::add_leaf(context, Id, begin, at);
    return true;
  }
};

}  // namespace detail

// Build policies. A grammar is written once against a policy's wrappers; the recognizer's policy
// makes each wrapper the bare body, a tree builder's policy links nodes and gives each node rule
// the shape that the tree's policy (peg/tree_shape.hpp) names for its rule id. The combinators
// roll back a failed attempt by themselves, so there is no wrapper for that.
struct recognize {
  template <rule_id, class Body>
  using node = Body;
  template <rule_id, class Body>
  using leaf = Body;
};

template <shape_policy Shape>
struct build_tree {
  template <rule_id Id, class Body>
  using node = detail::node_rule<Shape(Id), Id, Body>;
  template <rule_id Id, class Body>
  using leaf = detail::leaf_rule<Id, Body>;
};

using build_parse_tree = build_tree<&parse_tree_shape>;
using build_syntax_tree = build_tree<&syntax_tree_shape>;

}  // namespace peg
