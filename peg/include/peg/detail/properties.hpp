#pragma once

#include <type_traits>

#include "peg/matcher.hpp"
#include "peg/tree_shape.hpp"

namespace peg::detail {

// What the combinators need to know of an operand, decided at compile time from its declaration
// alone (peg/matcher.hpp): whether it can match the empty text, whether it can fail at all,
// whether it can link nodes into the tree, and whether it can link nodes and then fail with them
// still linked. The last decides where the combinators that go on after a failure put a rollback
// scope; the first is what a repetition refuses.
struct properties {
  bool nullable;
  bool can_fail;
  bool links;
  bool leaves_nodes;
  // Whether it may match the empty text for all the compiler knows: nullable, or so through a
  // recursion point, whose operand is not looked at, or through a terminal whose declaration the
  // runtime has not tested (a terminal of one's own), which a repetition therefore guards.
  bool maybe_nullable;
};

// The flags of a terminal's declaration (peg::kind::terminal).
template <class M>
constexpr bool declares_matches_empty() {
  if constexpr (requires { M::matches_empty; }) {
    return M::matches_empty;
  } else {
    return false;
  }
}
template <class M>
constexpr bool declares_never_fails() {
  if constexpr (requires { M::never_fails; }) {
    return M::never_fails;
  } else {
    return false;
  }
}
template <class M>
constexpr bool declares_links_nodes() {
  if constexpr (requires { M::links_nodes; }) {
    return M::links_nodes;
  } else {
    return false;
  }
}
// The runtime's own terminals, whose tests show that they match as declared.
template <class M>
constexpr bool declaration_tested() {
  if constexpr (requires { M::peg_declaration_tested; }) {
    return M::peg_declaration_tested;
  } else {
    return false;
  }
}

// The rules whose properties are being worked out, outermost first: a rule met again among them
// is recursion without a peg::outlined, which the operand check has reported already, and is
// given the cautious properties of a recursion point rather than an endless evaluation.
template <class... Ms>
struct path {};

// A runtime combinator that names itself (peg_self) cannot be met again below itself but through
// a rule of the grammar, which is on the path, so the path holds the rules alone: the walk then
// works out a combinator's properties once for every chain of rules above it, not once for every
// chain of matchers.
template <class Path, class M, bool Rule>
struct extend {
  using type = Path;
};
template <class... Ms, class M>
struct extend<path<Ms...>, M, true> {
  using type = path<Ms..., M>;
};

template <class M>
constexpr bool names_itself() noexcept {
  if constexpr (requires { typename M::peg_self; }) {
    return std::is_same_v<M, typename M::peg_self>;
  } else {
    return false;
  }
}

template <class M>
using operands_of = typename M::peg_operands;

// The first operand of a declaration's list.
template <class List>
struct first_of;
template <>
struct first_of<operands<>> {
  using type = void;
};
template <class E, class... Es>
struct first_of<operands<E, Es...>> {
  using type = E;
};
template <class M>
using operand_of = typename first_of<operands_of<M>>::type;

template <class M, bool Late, class Path = path<>>
constexpr properties properties_of() noexcept;

// The properties of a matcher of kind Kind over the operands Es, from theirs. The calls name
// their functions qualified, which keeps argument-dependent lookup out: it would instantiate the
// classes that a recursion point names, whose checks ask for these properties again while they
// are being worked out.
template <class M, class Kind, bool Late, class Path, class... Es>
constexpr properties describe(const operands<Es...>* /*list*/) noexcept {
  if constexpr (std::is_same_v<Kind, kind::sequence>) {
    constexpr properties elements[] = {detail::properties_of<Es, Late, Path>()...};
    properties result{true, false, false, false, true};
    for (const properties& element : elements) {
      result.maybe_nullable = result.maybe_nullable && element.maybe_nullable;
      // An element that can fail after an earlier one linked a node leaves that node behind.
      result.leaves_nodes =
          result.leaves_nodes || element.leaves_nodes || (result.links && element.can_fail);
      result.nullable = result.nullable && element.nullable;
      result.can_fail = result.can_fail || element.can_fail;
      result.links = result.links || element.links;
    }
    return result;
  } else if constexpr (std::is_same_v<Kind, kind::ordered_choice>) {
    constexpr properties alternatives[] = {detail::properties_of<Es, Late, Path>()...};
    properties result{false, true, false, false, false};
    for (const properties& alternative : alternatives) {
      result.maybe_nullable = result.maybe_nullable || alternative.maybe_nullable;
      result.nullable = result.nullable || alternative.nullable;
      result.can_fail = result.can_fail && alternative.can_fail;
      result.links = result.links || alternative.links;
    }
    // Every alternative but the last is rolled back by the choice; the last one's failure is the
    // choice's own.
    result.leaves_nodes = alternatives[sizeof...(Es) - 1].leaves_nodes;
    return result;
  } else if constexpr (std::is_same_v<Kind, kind::zero_or_more> ||
                       std::is_same_v<Kind, kind::optional>) {
    static_assert(sizeof...(Es) == 1, "peg: a repetition or an option has one operand");
    return {true, false, (detail::properties_of<Es, Late, Path>().links || ...), false, true};
  } else if constexpr (std::is_same_v<Kind, kind::one_or_more>) {
    static_assert(sizeof...(Es) == 1, "peg: a repetition has one operand");
    return (detail::properties_of<Es, Late, Path>(), ...);
  } else if constexpr (std::is_same_v<Kind, kind::look_ahead> ||
                       std::is_same_v<Kind, kind::negative_look_ahead>) {
    // A look-ahead removes whatever its operand linked, matched or not.
    return {true, true, false, false, true};
  } else if constexpr (std::is_same_v<Kind, kind::node> || std::is_same_v<Kind, kind::leaf>) {
    static_assert(sizeof...(Es) == 1, "peg: a rule has one operand, its body");
    // A node's failed body takes the node and everything below it along; a leaf is linked once
    // the body has matched, and a body that links is refused.
    const properties body = (detail::properties_of<Es, Late, Path>(), ...);
    return {body.nullable, body.can_fail, true, false, body.maybe_nullable};
  } else if constexpr (std::is_same_v<Kind, kind::recursion>) {
    // The recursion point is never looked through, since its operand may contain it: its
    // emptiness is left to the run-time test, and it is taken to link nodes and leave them
    // behind on failure unless its operand is a rule with a node. That last is known only once
    // the grammar is complete, so the properties are asked for twice: early (`Late` false),
    // where a class checks its operands and a recursion point's operand may still be undefined,
    // and late, where a match function is instantiated and places its scopes.
    static_assert(sizeof...(Es) == 1, "peg: a recursion point has one operand");
    if constexpr (Late) {
      return {false, true, true, !(is_kind<Es, kind::node> && ...), true};
    } else {
      return {false, true, true, true, true};
    }
  } else {
    static_assert(std::is_same_v<Kind, void>,
                  "peg: the declared kind is none of peg::kind's; declare one of them");
    return {};
  }
}

template <class M, bool Late>
constexpr properties describe_terminal() noexcept {
  constexpr bool links = declares_links_nodes<M>();
  constexpr bool empty = declares_matches_empty<M>();
  constexpr bool fails = !declares_never_fails<M>();
  return {empty, fails, links, links && fails, empty || !declaration_tested<M>()};
}

template <class M, class... Ms>
constexpr bool on_path(path<Ms...>* /*path*/) noexcept {
  return (std::is_same_v<M, Ms> || ...);
}

template <class M, bool Late, class Path>
constexpr properties properties_of() noexcept {
  if constexpr (detail::on_path<M>(static_cast<Path*>(nullptr))) {
    return {false, true, true, true, true};
  } else if constexpr (!requires { sizeof(M); }) {
    // A rule used before its definition, which its user reports (check_operand): the cautious
    // properties of a recursion point.
    return {false, true, true, true, true};
  } else if constexpr (!declared_matcher<M>) {
    // Refused where it is named (check_operand); taken as a terminal, so that nothing else
    // fails to compile over it.
    return {false, true, false, false, true};
  } else if constexpr (is_kind<M, kind::terminal>) {
    return detail::describe_terminal<M, Late>();
  } else {
    using inner = typename extend<Path, M, !names_itself<M>()>::type;
    return detail::describe<M, kind_of<M>, Late, inner>(
        static_cast<const operands_of<M>*>(nullptr));
  }
}

// The character test that any match of M must begin with, or void: a terminal that cannot match
// the empty text, or the first such of a sequence, a rule or a repetition of one or more. Where a
// rollback scope is needed it is run first, so that an attempt that fails at its first character,
// as every repetition's last does, enters no scope.
template <class M>
constexpr auto first_test_type() noexcept {
  if constexpr (is_kind<M, kind::terminal>) {
    if constexpr (properties_of<M, true>().nullable || declares_links_nodes<M>()) {
      return std::type_identity<void>{};
    } else {
      return std::type_identity<M>{};
    }
  } else if constexpr (is_kind<M, kind::sequence> || is_kind<M, kind::one_or_more> ||
                       is_kind<M, kind::node> || is_kind<M, kind::leaf>) {
    if constexpr (std::is_void_v<operand_of<M>>) {
      return std::type_identity<void>{};
    } else {
      return detail::first_test_type<operand_of<M>>();
    }
  } else {
    return std::type_identity<void>{};
  }
}

template <class M>
using first_test_of = typename decltype(first_test_type<M>())::type;

// The fewest nodes that a match of M leaves linked at the insertion point, counted up to 2 (all
// a fold needs to know): a leaf, and a node rule that keeps or folds its node, leave one; a
// sequence the sum of its elements'; a choice the fewest of its alternatives'; a repetition of
// one or more its operand's; whatever may match without its operand (an option, a repetition of
// zero or more, a look-ahead) none. A recursion point leaves what its operand, a rule with a node,
// leaves, known once the grammar is complete; so this is asked for where a match function is
// instantiated. A node that splices or drops itself, a terminal and anything not looked through
// count as none, which only makes the count lower than it may be.
template <class M, class Path = path<>>
constexpr int fewest_links() noexcept;

template <class M>
constexpr int fewest_links_of_node() noexcept {
  if constexpr (requires { M::node_shape; }) {
    return M::node_shape == shape::keep || M::node_shape == shape::fold ? 1 : 0;
  } else {
    return 0;
  }
}

template <class M, class Kind, class Path, class... Es>
constexpr int fewest_links_of(const operands<Es...>* /*list*/) noexcept {
  if constexpr (std::is_same_v<Kind, kind::sequence>) {
    const int sum = (0 + ... + detail::fewest_links<Es, Path>());
    return sum < 2 ? sum : 2;
  } else if constexpr (std::is_same_v<Kind, kind::ordered_choice>) {
    constexpr int alternatives[] = {detail::fewest_links<Es, Path>()...};
    int fewest = 2;
    for (const int alternative : alternatives) {
      fewest = alternative < fewest ? alternative : fewest;
    }
    return fewest;
  } else if constexpr (std::is_same_v<Kind, kind::one_or_more>) {
    return (detail::fewest_links<Es, Path>() + ...);
  } else if constexpr (std::is_same_v<Kind, kind::leaf>) {
    return 1;
  } else if constexpr (std::is_same_v<Kind, kind::node>) {
    return detail::fewest_links_of_node<M>();
  } else if constexpr (std::is_same_v<Kind, kind::recursion>) {
    if constexpr ((is_kind<Es, kind::node> && ...)) {
      return (detail::fewest_links_of_node<Es>() + ...);
    } else {
      return 0;
    }
  } else {
    return 0;
  }
}

template <class M, class Path>
constexpr int fewest_links() noexcept {
  if constexpr (detail::on_path<M>(static_cast<Path*>(nullptr)) || !requires { sizeof(M); } ||
                !declared_matcher<M>) {
    return 0;
  } else if constexpr (is_kind<M, kind::terminal>) {
    return 0;
  } else {
    using inner = typename extend<Path, M, !names_itself<M>()>::type;
    return detail::fewest_links_of<M, kind_of<M>, inner>(
        static_cast<const operands_of<M>*>(nullptr));
  }
}

// The shape that a node rule of shape Shape over Body gives its node: a fold that no match of
// the body can apply, since every match leaves it no child (the body links nothing) or two or
// more, is a keep, which does not look at the node's children.
template <shape Shape, class Body>
constexpr shape applied_shape() noexcept {
  if constexpr (Shape == shape::fold) {
    if constexpr (!properties_of<Body, false>().links || detail::fewest_links<Body>() >= 2) {
      return shape::keep;
    }
  }
  return Shape;
}

template <class M>
inline constexpr bool leaves_nodes = properties_of<M, true>().leaves_nodes;
template <class M>
inline constexpr bool links_nodes = properties_of<M, false>().links;
template <class M>
inline constexpr bool matches_empty = properties_of<M, false>().nullable;
template <class M>
inline constexpr bool may_match_empty = properties_of<M, false>().maybe_nullable;

}  // namespace peg::detail
