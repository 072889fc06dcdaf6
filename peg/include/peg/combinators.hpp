#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "peg/cursor.hpp"
#include "peg/depth.hpp"
#include "peg/detail/attempt.hpp"
#include "peg/detail/checked.hpp"
#include "peg/detail/properties.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/step_budget.hpp"

namespace peg {

// e1 e2 ... en: every element in turn, each from where the one before stopped. On failure the
// sequence restores the cursor to its own start, even though the failed element has already
// restored itself; nested sequences thus unwind innermost first.
template <class... Es>
struct seq {
  static_assert((detail::check_operand<Es, requires { sizeof(Es); }>() && ...));
  using peg_kind = kind::sequence;
  using peg_self = seq;
  using peg_operands = operands<Es...>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    const cursor start = at;
    if ((detail::runner<Es, Context>::match(at, context) && ...)) {
      return true;
    }
    at = start;
    return false;
  }
};

// e1 / e2 / ...: the first alternative that matches. A failed alternative has already left the
// cursor where the choice found it; the choice removes what it linked, since the next
// alternative builds from the same place. The last alternative's failure is the choice's own,
// which its caller cleans up.
template <class... Es>
struct choice {
  static_assert(sizeof...(Es) > 0, "peg::choice<> needs at least one alternative");
  static_assert((detail::check_operand<Es, requires { sizeof(Es); }>() && ...));
  using peg_kind = kind::ordered_choice;
  using peg_self = choice;
  using peg_operands = operands<Es...>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return alternatives(at, context, std::index_sequence_for<Es...>{});
  }

 private:
  template <class Context, std::size_t... I>
  PEG_ALWAYS_INLINE static bool alternatives(cursor& at, Context& context,
                                             std::index_sequence<I...> /*order*/) {
    return ((I + 1 < sizeof...(Es)
                 ? detail::attempt_runner<Es, Context, detail::alternative_role>::match(at, context)
                 : detail::runner<Es, Context>::match(at, context)) ||
            ...);
  }
};

// e*: greedy, never fails, never gives an iteration back. An iteration that fails midway is
// undone, nodes and all, leaving the cursor after the last complete one. An operand that can
// match the empty text would repeat forever there, so it does not compile; where that is
// undecidable, through a peg::outlined or a terminal of one's own whose declaration may be
// wrong, an iteration that matched without moving ends the repetition, and the checked build
// stops with a report.
namespace detail {

// The iterations of peg::star, and of peg::plus (all of them, or those after its first): true
// when at least one matched. Every iteration but one that ends the repetition moves the cursor,
// so that is whether the cursor moved; a star ignores the result, which then costs nothing.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool repeat(cursor& at, Context& context) {
  const cursor start = at;
  for (;;) {
    const cursor mark = at;
    if (!attempt_runner<E, Context, iteration_role>::match(at, context)) {
      at = mark;
      return at != start;
    }
    if constexpr (may_match_empty<E>) {
      if (at == mark) {
#if PEG_CHECKED
        empty_iteration<E>(context, at);
#endif
        return true;
      }
    }
  }
}

}  // namespace detail

template <class E>
struct star {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());
  static_assert(detail::check<!detail::matches_empty<E>, detail::empty_star_operand<E>>());
  using peg_kind = kind::zero_or_more;
  using peg_self = star;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    detail::repeat<E>(at, context);
    return true;
  }
};

// e+: one iteration, then as e*. Where an iteration's attempt is the operand's run alone (it
// cannot link nodes and then fail), the first iteration is the loop's first, so that the operand
// is compiled once rather than twice; otherwise the first runs on its own, outside a rollback
// scope, since its failure is the repetition's, which the caller cleans up.
template <class E>
struct plus {
  static_assert(detail::check_operand<E, requires { sizeof(E); }>());
  static_assert(detail::check<!detail::matches_empty<E>, detail::empty_plus_operand<E>>());
  using peg_kind = kind::one_or_more;
  using peg_self = plus;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    if constexpr (!(tree_building<Context> && detail::leaves_nodes<E>)) {
      return detail::repeat<E>(at, context);
    } else {
      if (!detail::runner<E, Context>::match(at, context)) {
        return false;
      }
      detail::repeat<E>(at, context);
      return true;
    }
  }
};

// E as a function of its own. Every other matcher is inlined into its caller; a recursive grammar
// marks the rule through which it recurses with this, so that the recursion is a plain call.
// It is the one combinator whose operand may still be undefined where it is named.
// The call takes the cursor by value and returns where the match ended (null on failure), so the
// position travels in registers rather than through the caller's variable in memory.
//
// When every match of E begins with one character test, the test is made before the call. In a
// context that counts depth (peg::depth_limit, which every tree context is) each call is
// one level: past the context's limit it fails without a call and the parse fails, so no input
// and no grammar runs the stack out. In a context with a step budget (peg::step_budget, which
// every tree context has) each call is one step: once the budget is spent it fails without a
// call and the parse fails, so no input and no grammar runs without end. The checked build also
// stops a call that re-enters the same rule at the same offset, which is left recursion, with a
// report naming the rule.
template <class E>
struct outlined {
  using peg_kind = kind::recursion;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    static_assert(detail::check_declared<E>());
    // A call that fails at its first character is not made.
    using test = detail::first_test_of<E>;
    if constexpr (!std::is_void_v<test>) {
      cursor probe = at;
      if (!detail::runner<test, Context>::match(probe, context)) {
        return false;
      }
    }
#if PEG_CHECKED
    const detail::recursion_frame frame(detail::type_name<E>, at, context);
#endif
    const cursor end = call(at, context);
    if (end == nullptr) {
      return false;
    }
    at = end;
    return true;
  }

 private:
  template <class>
  friend struct entry_call;

  // The depth and the steps are counted inside the call, so that the count is one piece of code
  // however many places the call is inlined into.
  template <class Context>
  PEG_NEVER_INLINE static cursor call(cursor at, Context& context) {
    // In a context with rule calls the call is E's function already: it runs E's body.
    using run = detail::call_runner<E, Context>;
    if constexpr (counts_steps<Context>) {
      step_budget& budget = context;
      if (!detail::step_access::take(budget, at)) {
        return nullptr;
      }
    }
    if constexpr (counts_depth<Context>) {
      depth_limit& depth = context;
      if (!detail::depth_access::enter(depth, at)) {
        return nullptr;
      }
      const bool matched = run::match(at, context);
      detail::depth_access::leave(depth);
      return matched ? at : nullptr;
    } else {
      return run::match(at, context) ? at : nullptr;
    }
  }
};

// E run by the one function that peg::outlined<E> calls, counted as E folded in would be: the
// call takes no level of the depth count and no step of the budget. A rule where a parse begins
// (an entry rule) that names E, a rule that is also a recursion point, thus shares that function
// rather than holding a copy of E of its own, so the compiler makes E once less; the call costs
// a few instructions per match, which a hot loop may not want. Every parse, tree and count is the
// one E folded in gives, except that once the depth limit has ended a parse (it fails then) this
// call fails at once, as every call of peg::outlined does. It is a recursion point to the runtime's
// analysis, as peg::outlined is, and E may still be undefined where it is named.
template <class E>
struct entry_call {
  using peg_kind = kind::recursion;
  using peg_operands = operands<E>;

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    static_assert(detail::check_declared<E>());
    if constexpr (counts_steps<Context>) {
      step_budget& budget = context;
      detail::step_access::give_back(budget);
    }
    if constexpr (counts_depth<Context>) {
      depth_limit& depth = context;
      detail::depth_access::leave(depth);
    }
    const cursor end = outlined<E>::call(at, context);
    if constexpr (counts_depth<Context>) {
      depth_limit& depth = context;
      detail::depth_access::take_back(depth);
    }
    if (end == nullptr) {
      return false;
    }
    at = end;
    return true;
  }
};

}  // namespace peg
