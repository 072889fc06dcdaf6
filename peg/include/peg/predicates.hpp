#pragma once

#include <concepts>

#include "peg/cursor.hpp"
#include "peg/detail/attempt.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_context.hpp"

namespace peg {

// e?: E if it matches, else the empty match; never fails. What a failed E linked is removed,
// since the grammar goes on after it.
template <class E>
struct opt {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());
  using peg_kind = kind::optional;
  using peg_self = opt;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    detail::attempt_runner<E, Context, detail::optional_role>::match(at, context);
    return true;
  }
};

namespace detail {

// The plain run of a look-ahead's operand: E on a copy of the cursor, whether it matched. In a
// tree context, whatever E linked, matched or not, is removed again by a rollback scope that is
// never kept; an operand that builds nodes thus builds them and throws them away, so a
// look-ahead over characters is the cheap one, and has no scope.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool plain_look_ahead(cursor at, Context& context) {
  if constexpr (tree_building<Context> && links_nodes<E>) {
    const rollback_scope<node_type_of<Context>> scope(context);
    return detail::runner<E, Context>::match(at, context);
  } else {
    return detail::runner<E, Context>::match(at, context);
  }
}

// A look-ahead in the role given, the result of peg::at (look_ahead) or peg::not_at: the
// observer's attempt hook where it has one, else the plain run.
template <class E, attempt_role Role, class Context>
PEG_ALWAYS_INLINE inline bool look_ahead(cursor& at, Context& context) {
  if constexpr (attempt_observed<Context, E, Role>()) {
    return Context::observer::template attempt<E, Role>(at, context);
  } else if constexpr (Role == attempt_role::look_ahead) {
    return plain_look_ahead<E>(at, context);
  } else {
    return !plain_look_ahead<E>(at, context);
  }
}

}  // namespace detail

// &e: succeeds when E matches here, fails otherwise. Never moves the cursor, never links a node.
template <class E>
struct at {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());
  using peg_kind = kind::look_ahead;
  using peg_self = at;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& position, Context& context) {
    return detail::look_ahead<E, attempt_role::look_ahead>(position, context);
  }
};

// !e: succeeds when E does not match here, fails otherwise. Never moves the cursor, never links
// a node.
template <class E>
struct not_at {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());
  using peg_kind = kind::negative_look_ahead;
  using peg_self = not_at;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& position, Context& context) {
    return detail::look_ahead<E, attempt_role::negative_look_ahead>(position, context);
  }
};

}  // namespace peg
