#pragma once

#include <concepts>
#include <type_traits>

#include "peg/detail/checked.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/traced_rules.hpp"
#include "peg/inlining.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/tree_context.hpp"

namespace peg::detail {

// Runs E where a failure is absorbed rather than passed to the caller (an alternative of a
// choice but the last, an iteration of a repetition, an optional operand, an entry rule), so
// that a failure must leave the tree as E found it. An operand that can link nodes and then fail
// runs in a rollback scope, which removes what it linked when it fails; its first character
// test, when it has one, runs before the scope is entered, so an attempt that fails right away
// costs no scope. Any other operand runs as it is: it cannot leave nodes behind. `role` names
// the attempt in the checked build's reports.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool attempt(cursor& at, Context& context, const char* role) {
  if constexpr (std::derived_from<Context, tree_context> && leaves_nodes<E>) {
    using test = first_test_of<E>;
    if constexpr (!std::is_void_v<test>) {
      cursor probe = at;
      if (!test::match(probe, context)) {
        return false;
      }
    }
    if constexpr (traced<Context>) {
      return traced_attempt<E, true>(at, context);
    }
    rollback_scope scope(context);
    if (!E::match(at, context)) {
      return false;
    }
    scope.keep();
    return true;
  } else {
    return checked_match<E>(at, context, role);
  }
}

}  // namespace peg::detail
