#pragma once

#include <type_traits>

#include "peg/tree_node.hpp"
#include "peg/tree_shape.hpp"

namespace peg {

template <class... Es>
struct seq;
template <class... Es>
struct choice;
template <class E>
struct star;
template <class E>
struct plus;
template <class E>
struct outlined;
template <class E>
struct opt;
template <class E>
struct at;
template <class E>
struct not_at;
struct end_of_text;

namespace detail {

template <shape Kind, rule_id Id, class Body>
struct node_rule;
template <rule_id Id, class Body>
struct leaf_rule;

// What the combinators need to know of an operand, decided at compile time from its type alone:
// whether it can match the empty text, whether it can fail at all, whether it can link nodes into
// the tree, and whether it can link nodes and then fail with them still linked. The last decides
// where the combinators that go on after a failure put a rollback scope; the first is what a
// repetition refuses.
struct properties {
  bool nullable;
  bool can_fail;
  bool links;
  bool leaves_nodes;
  // Whether it may match the empty text for all the compiler knows: nullable, or so through a
  // recursion point, whose operand is not looked at.
  bool maybe_nullable;
};

// A matcher that is none of the runtime's combinators and rules is a terminal: it tests
// characters, links nothing, can fail, and matches at least one character, unless it says
// otherwise: `static constexpr bool matches_empty = true` where it can match the empty text, and
// `static constexpr bool never_fails = true` where it always matches (a whitespace skip says
// both). A matcher of one's own that links nodes says so with `static constexpr bool links_nodes
// = true`, and is then taken to leave them behind when it fails.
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

// The rules whose properties are being worked out, outermost first: a rule met again among them
// is recursion without a peg::outlined, which the operand check has reported already, and is
// given the cautious properties of a recursion point rather than an endless evaluation.
template <class... Ms>
struct path {};

template <class Path, class M>
struct extend;
template <class... Ms, class M>
struct extend<path<Ms...>, M> {
  using type = path<Ms..., M>;
};

template <class M, bool Late, class Path = path<>>
constexpr properties properties_of() noexcept;

// One overload per combinator, chosen through the pointer's conversion to a base class, so that
// a grammar's rule (a struct derived from a combinator) has the properties of its combinator.
// The void pointer takes everything else: the terminals.
template <class M, bool Late, class Path>
constexpr properties describe(const void* /*terminal*/) noexcept {
  constexpr bool links = declares_links_nodes<M>();
  constexpr bool empty = declares_matches_empty<M>();
  constexpr bool fails = !declares_never_fails<M>();
  return {empty, fails, links, links && fails, empty};
}

template <class M, bool Late, class Path>
constexpr properties describe(const end_of_text* /*end*/) noexcept {
  return {true, true, false, false, true};
}

template <class M, bool Late, class Path, class... Es>
constexpr properties describe(const seq<Es...>* /*sequence*/) noexcept {
  constexpr properties elements[] = {properties_of<Es, Late, Path>()...};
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
}

template <class M, bool Late, class Path, class... Es>
constexpr properties describe(const choice<Es...>* /*alternatives*/) noexcept {
  constexpr properties alternatives[] = {properties_of<Es, Late, Path>()...};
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
}

template <class M, bool Late, class Path, class E>
constexpr properties describe(const star<E>* /*repetition*/) noexcept {
  return {true, false, properties_of<E, Late, Path>().links, false, true};
}

template <class M, bool Late, class Path, class E>
constexpr properties describe(const plus<E>* /*repetition*/) noexcept {
  return properties_of<E, Late, Path>();
}

template <class M, bool Late, class Path, class E>
constexpr properties describe(const opt<E>* /*optional*/) noexcept {
  return {true, false, properties_of<E, Late, Path>().links, false, true};
}

// A look-ahead removes whatever its operand linked, matched or not.
template <class M, bool Late, class Path, class E>
constexpr properties describe(const at<E>* /*look_ahead*/) noexcept {
  return {true, true, false, false, true};
}
template <class M, bool Late, class Path, class E>
constexpr properties describe(const not_at<E>* /*look_ahead*/) noexcept {
  return {true, true, false, false, true};
}

template <class M, bool Late, class Path, shape Kind, rule_id Id, class Body>
constexpr properties describe(const node_rule<Kind, Id, Body>* /*rule*/) noexcept {
  // A failed body takes the node and everything below it along.
  const properties body = properties_of<Body, Late, Path>();
  return {body.nullable, body.can_fail, true, false, body.maybe_nullable};
}

template <class M, bool Late, class Path, rule_id Id, class Body>
constexpr properties describe(const leaf_rule<Id, Body>* /*rule*/) noexcept {
  // The leaf is linked once the body has matched; a body that links is refused.
  const properties body = properties_of<Body, Late, Path>();
  return {body.nullable, body.can_fail, true, false, body.maybe_nullable};
}

// Whether E is a rule with a node of its own, told without looking at its body.
template <shape Kind, rule_id Id, class Body>
constexpr bool is_node_rule(const node_rule<Kind, Id, Body>* /*rule*/) noexcept {
  return true;
}
constexpr bool is_node_rule(const void* /*other*/) noexcept {
  return false;
}

// The recursion point is never looked through, since its operand may contain it: its emptiness
// is left to the checked build's run-time test, and it is taken to link nodes and leave them
// behind on failure unless its operand is a rule with a node. That last is known only once the
// grammar is complete, so the properties are asked for twice: early (`Late` false), where a
// class checks its operands and a recursion point's operand may still be undefined, and late,
// where a match function is instantiated and places its scopes.
template <class M, bool Late, class Path, class E>
constexpr properties describe(const outlined<E>* /*call*/) noexcept {
  if constexpr (Late) {
    return {false, true, true, !detail::is_node_rule(static_cast<const E*>(nullptr)), true};
  } else {
    return {false, true, true, true, true};
  }
}

// The calls below name their overload sets qualified, which keeps argument-dependent lookup out:
// it would instantiate the classes that a recursion point names, whose checks ask for these
// properties again while they are being worked out.
template <class M, class... Ms>
constexpr bool on_path(path<Ms...>* /*path*/) noexcept {
  return (std::is_same_v<M, Ms> || ...);
}

template <class M, bool Late, class Path>
constexpr properties properties_of() noexcept {
  if constexpr (detail::on_path<M>(static_cast<Path*>(nullptr))) {
    return {false, true, true, true, true};
  } else {
    using inner = typename extend<Path, M>::type;
    return detail::describe<M, Late, inner>(static_cast<const M*>(nullptr));
  }
}

template <class M>
constexpr auto first_test_type() noexcept;

// The character test that any match of M must begin with, or void: a terminal that cannot match
// the empty text, or the first such of a sequence, a rule or a repetition of one or more. Where a
// rollback scope is needed it is run first, so that an attempt that fails at its first character,
// as every repetition's last does, enters no scope.
template <class M>
constexpr auto first_test(const void* /*terminal*/) noexcept {
  if constexpr (properties_of<M, true>().nullable || declares_links_nodes<M>()) {
    return std::type_identity<void>{};
  } else {
    return std::type_identity<M>{};
  }
}
template <class M>
constexpr auto first_test(const end_of_text* /*end*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class... Es>
constexpr auto first_test(const choice<Es...>* /*alternatives*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class E>
constexpr auto first_test(const star<E>* /*repetition*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class E>
constexpr auto first_test(const opt<E>* /*optional*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class E>
constexpr auto first_test(const at<E>* /*look_ahead*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class E>
constexpr auto first_test(const not_at<E>* /*look_ahead*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class E>
constexpr auto first_test(const outlined<E>* /*call*/) noexcept {
  return std::type_identity<void>{};
}
template <class M, class E, class... Es>
constexpr auto first_test(const seq<E, Es...>* /*sequence*/) noexcept {
  return first_test_type<E>();
}
template <class M, class E>
constexpr auto first_test(const plus<E>* /*repetition*/) noexcept {
  return first_test_type<E>();
}
template <class M, shape Kind, rule_id Id, class Body>
constexpr auto first_test(const node_rule<Kind, Id, Body>* /*rule*/) noexcept {
  return first_test_type<Body>();
}
template <class M, rule_id Id, class Body>
constexpr auto first_test(const leaf_rule<Id, Body>* /*rule*/) noexcept {
  return first_test_type<Body>();
}

template <class M>
constexpr auto first_test_type() noexcept {
  return detail::first_test<M>(static_cast<const M*>(nullptr));
}

template <class M>
using first_test_of = typename decltype(first_test_type<M>())::type;

template <class M>
inline constexpr bool leaves_nodes = properties_of<M, true>().leaves_nodes;
template <class M>
inline constexpr bool links_nodes = properties_of<M, false>().links;
template <class M>
inline constexpr bool matches_empty = properties_of<M, false>().nullable;
template <class M>
inline constexpr bool may_match_empty = properties_of<M, false>().maybe_nullable;

}  // namespace detail
}  // namespace peg
