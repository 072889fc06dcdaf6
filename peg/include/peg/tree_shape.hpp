#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "peg/tree_node.hpp"

namespace peg {

// What a node rule does with its node once its body has matched and the node's span is set. A
// leaf rule is not shaped: its node is always linked.
//
//   keep        the node stays as built, whatever its children
//   fold        a node with exactly one child takes over that child's rule id, span and
//               children, keeping its own place; the child goes to the pool's free list. A node
//               with no child or several stays as built
//   splice      the node's children, in their order, take the node's place in its parent's chain
//               (none when it has no child); the node goes to the free list
//   drop_empty  a node without children is removed and goes to the free list; a node with
//               children stays as built
//
// Rules end innermost first, so a node is shaped after its children were: a chain of one-child
// nodes that fold becomes its lowest node, and the children that a splice brings are already in
// their final shape.
enum class shape : std::uint8_t { keep, fold, splice, drop_empty };

// A tree's policy: the shape of every node rule, by rule id. It is called at compile time, once
// for each node rule of the grammar, so it must be a constexpr function.
using shape_policy = shape (*)(rule_id);

// The parse tree keeps every node; the syntax tree folds every node with exactly one child.
constexpr shape parse_tree_shape(rule_id /*id*/) noexcept {
  return shape::keep;
}
constexpr shape syntax_tree_shape(rule_id /*id*/) noexcept {
  return shape::fold;
}

// A policy written as a table: `Default` for every rule, except the rules named in an `on`,
// which take its shape (the first `on` that names a rule decides). For example a syntax tree that
// keeps the nodes of calls and negations even when they have one child:
//
//   constexpr peg::shape_policy shape =
//       &peg::rule_shapes<peg::shape::fold, peg::on<peg::shape::keep, call_id, negate_id>>::of;
template <shape Shape, rule_id... Ids>
struct on {
  static constexpr bool names(rule_id id) noexcept { return ((id == Ids) || ...); }
  static constexpr shape value = Shape;
};

template <shape Default, class... Rules>
struct rule_shapes {
  static constexpr shape of([[maybe_unused]] rule_id id) noexcept {
    shape found = Default;
    static_cast<void>(((Rules::names(id) && (found = Rules::value, true)) || ...));
    return found;
  }
};

// One kind of tree that a grammar builds: the name under which a program or a page asks for it
// ("parse", "syntax"), its title in headings ("Parse", "Syntax"), and its policy. A grammar lists
// its kinds in one table of these and makes its builders from each row's policy
// (peg::build_tree<row.shape>), so that a new kind is one row.
struct tree_kind {
  const char* name;
  const char* title;
  shape_policy shape;
};

inline constexpr tree_kind parse_tree_kind{"parse", "Parse", &parse_tree_shape};
inline constexpr tree_kind syntax_tree_kind{"syntax", "Syntax", &syntax_tree_shape};

// The row of `kinds` called `name`, or null when there is none.
constexpr const tree_kind* find_tree_kind(std::span<const tree_kind> kinds,
                                          std::string_view name) noexcept {
  for (const tree_kind& kind : kinds) {
    if (name == kind.name) {
      return &kind;
    }
  }
  return nullptr;
}

}  // namespace peg
