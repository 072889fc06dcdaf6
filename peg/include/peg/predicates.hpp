#pragma once

#include <concepts>

#include "peg/detail/attempt.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/error_tracker.hpp"
#include "peg/detail/traced_rules.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/tree_context.hpp"

namespace peg {

// e?: E if it matches, else the empty match; never fails. What a failed E linked is removed,
// since the grammar goes on after it.
template <class E>
struct opt {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    detail::attempt<E>(at, context, "operand of peg::opt");
    return true;
  }
};

namespace detail {

// Runs E on a copy of the cursor and reports whether it matched. In a tree context, whatever E
// linked, matched or not, is removed again by a rollback scope that is never kept; an operand
// that builds nodes thus builds them and throws them away, so a look-ahead over characters is
// the cheap one, and has no scope.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool look_ahead(cursor at, Context& context) {
  if constexpr (traced<Context>) {
    return traced_attempt<E, false>(at, context);
  } else if constexpr (std::derived_from<Context, tree_context> && links_nodes<E>) {
    const rollback_scope scope(context);
    return E::match(at, context);
  } else {
    return E::match(at, context);
  }
}

}  // namespace detail

// &e: succeeds when E matches here, fails otherwise. Never moves the cursor, never links a node.
template <class E>
struct at {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& position, Context& context) {
    if constexpr (detail::tracks_errors<Context>) {
      return detail::track_look_ahead<E, at, false>(position, context);
    }
    return detail::look_ahead<E>(position, context);
  }
};

// !e: succeeds when E does not match here, fails otherwise. Never moves the cursor, never links
// a node.
template <class E>
struct not_at {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& position, Context& context) {
    if constexpr (detail::tracks_errors<Context>) {
      return detail::track_look_ahead<E, not_at, true>(position, context);
    }
    return !detail::look_ahead<E>(position, context);
  }
};

}  // namespace peg
