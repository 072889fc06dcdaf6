#pragma once

#include <concepts>
#include <type_traits>

#include "peg/config.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/checked.hpp"
#include "peg/detail/properties.hpp"
#include "peg/detail/scopes.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_context.hpp"

namespace peg::detail {

template <class Observer, class E, attempt_role Role, class Context>
concept observes_attempts = requires(cursor& at, Context& context) {
  { Observer::template attempt<E, Role>(at, context) } -> std::same_as<bool>;
};

// Whether the context's observer has the attempt hook for E in that role.
template <class Context, class E, attempt_role Role>
constexpr bool attempt_observed() noexcept {
  if constexpr (observing<Context>) {
    return observes_attempts<typename Context::observer, E, Role, Context>;
  } else {
    return false;
  }
}

// The plain run of an attempt that can link nodes and then fail, past its first character test:
// in a rollback scope, which removes what it linked when it fails.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool scoped_attempt(cursor& at, Context& context) {
  rollback_scope<node_type_of<Context>> scope(context);
  if (!detail::runner<E, Context>::match(at, context)) {
    return false;
  }
  scope.keep();
  return true;
}

// The roles of attempts, as the checked build's reports name them.
struct alternative_role {
  static constexpr const char* name = "alternative of peg::choice";
};
struct iteration_role {
  static constexpr const char* name = "iteration of peg::star";
};
struct optional_role {
  static constexpr const char* name = "operand of peg::opt";
};
struct entry_role {
  static constexpr const char* name = "entry rule";
};

// Runs E where a failure is absorbed rather than passed to the caller (an alternative of a
// choice but the last, an iteration of a repetition, an optional operand, an entry rule), so
// that a failure must leave the tree as E found it. An operand that can link nodes and then fail
// runs in a rollback scope, which removes what it linked when it fails, or in the observer's
// attempt hook (role absorbed) in its place; its first character test, when it has one, runs
// before, so an attempt that fails right away costs no scope. Any other operand runs as it is:
// it cannot leave nodes behind, which the checked build verifies. `Role::name` names the attempt
// in the checked build's reports.
template <class E, class Role>
struct attempt_run {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (tree_building<Context> && leaves_nodes<E>) {
      using test = first_test_of<E>;
      if constexpr (!std::is_void_v<test>) {
        cursor probe = at;
        if (!runner<test, Context>::match(probe, context)) {
          return false;
        }
      }
      if constexpr (attempt_observed<Context, E, attempt_role::absorbed>()) {
        return Context::observer::template attempt<E, attempt_role::absorbed>(at, context);
      } else {
        return scoped_attempt<E>(at, context);
      }
    } else {
#if PEG_CHECKED
      return checked_match<E>(at, context, Role::name);
#else
      return runner<E, Context>::match(at, context);
#endif
    }
  }
};

// What a combinator runs for an attempt of E: E's runner itself where the attempt is E's run
// alone (E cannot leave nodes behind, and the checks are off), so that no function stands in
// between; attempt_run otherwise.
template <class E, class Context, class Role>
using attempt_runner =
    std::conditional_t<!PEG_CHECKED && !(tree_building<Context> && leaves_nodes<E>),
                       runner<E, Context>, attempt_run<E, Role>>;

}  // namespace peg::detail
