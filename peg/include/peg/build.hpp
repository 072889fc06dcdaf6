#pragma once

#include <concepts>

#include "peg/chars.hpp"
#include "peg/combinators.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/detail/traced_rules.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"

namespace peg {

namespace detail {

// The two wrappers below take any context derived from tree_context, so that a grammar can
// carry state of its own in its context, and hand that context on to their bodies unchanged.

// A rule with a node of its own: a node_scope around the body, which keeps the node in its shape
// when the body matched.
template <shape Shape, rule_id Id, class Body>
struct node_rule {
  static_assert(check_operand<Body, requires { sizeof(Body); }>());

  template <std::derived_from<tree_context> Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (detail::traced<Context>) {
      return detail::traced_node_rule<Shape, Id, Body>(at, context);
    }
    node_scope<Shape> scope(context, Id, at);
    if (!Body::match(at, context)) {
      return false;
    }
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
  static_assert(!links_nodes<Body>,
                "peg: the body of a leaf links nodes, which would become the leaf's siblings. "
                "A leaf's body must be characters alone: make the rule a node instead of a leaf, "
                "or build the body from terminals.");

  template <std::derived_from<tree_context> Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (detail::traced<Context>) {
      return detail::traced_leaf_rule<Id, Body>(at, context);
    }
    const cursor begin = at;
    if (!Body::match(at, context)) {
      return false;
    }
    tree_access::add_leaf(context, Id, begin, at);
    return true;
  }
};

}  // namespace detail

// Build policies. A grammar is written once against a policy's wrappers; the recognizer's policy
// makes each wrapper the bare body, a tree builder's policy links nodes and gives each node rule
// the shape that the tree's policy (peg/tree_shape.hpp) names for its rule id. `step` is the body
// itself in every policy: the combinators roll back a failed attempt by themselves. It is kept
// for grammars written for earlier versions, and goes in 2.0.
struct recognize {
  template <rule_id, class Body>
  using node = Body;
  template <rule_id, class Body>
  using leaf = Body;
  template <class Body>
  using step = Body;
};

template <shape_policy Shape>
struct build_tree {
  template <rule_id Id, class Body>
  using node = detail::node_rule<Shape(Id), Id, Body>;
  template <rule_id Id, class Body>
  using leaf = detail::leaf_rule<Id, Body>;
  template <class Body>
  using step = Body;
};

using build_parse_tree = build_tree<&parse_tree_shape>;
using build_syntax_tree = build_tree<&syntax_tree_shape>;

}  // namespace peg
