#pragma once

#include <cstddef>
#include <utility>

#include "peg/checked.hpp"
#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"

namespace peg {

// e1 e2 ... en: every element in turn, each from where the one before stopped. On failure the
// sequence restores the cursor to its own start, even though the failed element has already
// restored itself; nested sequences thus unwind innermost first.
template <class... Es>
struct seq {
  static_assert((detail::defined<Es> && ...), PEG_UNDEFINED_OPERAND_MESSAGE);

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    const cursor start = at;
    if ((Es::match(at, context) && ...)) {
      return true;
    }
    at = start;
    return false;
  }
};

// e1 / e2 / ...: the first alternative that matches. It records nothing: a failed alternative has
// already left the cursor where the choice found it, and must have left the tree so too, since
// the next alternative builds from the same place (the checked build aborts when it did not).
// The last alternative's failure is the choice's own, which its caller cleans up.
template <class... Es>
struct choice {
  static_assert((detail::defined<Es> && ...), PEG_UNDEFINED_OPERAND_MESSAGE);

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return alternatives(at, context, std::index_sequence_for<Es...>{});
  }

 private:
  template <class Context, std::size_t... I>
  PEG_ALWAYS_INLINE static bool alternatives(cursor& at, Context& context,
                                             std::index_sequence<I...> /*order*/) {
    return ((I + 1 < sizeof...(Es) ? detail::attempt<Es>(at, context, "alternative of peg::choice")
                                   : Es::match(at, context)) ||
            ...);
  }
};

// e*: greedy, never fails, never gives an iteration back. An iteration that fails midway is
// undone, leaving the cursor after the last complete one; the iteration itself must undo what it
// linked (the checked build aborts when it did not).
template <class E>
struct star {
  static_assert(detail::defined<E>, PEG_UNDEFINED_OPERAND_MESSAGE);

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    for (;;) {
      const cursor mark = at;
      if (!detail::attempt<E>(at, context, "iteration of peg::star")) {
        at = mark;
        return true;
      }
    }
  }
};

// e+: one iteration, then as e*.
template <class E>
struct plus {
  static_assert(detail::defined<E>, PEG_UNDEFINED_OPERAND_MESSAGE);

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return E::match(at, context) && star<E>::match(at, context);
  }
};

// E as a function of its own. Every other matcher is inlined into its caller; a recursive grammar
// marks the rule through which it recurses with this, so that the recursion is a plain call.
// It is the one combinator whose operand may still be undefined where it is named.
// The call takes the cursor by value and returns where the match ended (null on failure), so the
// position travels in registers rather than through the caller's variable in memory.
template <class E>
struct outlined {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    const cursor end = call(at, context);
    if (end == nullptr) {
      return false;
    }
    at = end;
    return true;
  }

 private:
  template <class Context>
  PEG_NEVER_INLINE static cursor call(cursor at, Context& context) {
    return E::match(at, context) ? at : nullptr;
  }
};

}  // namespace peg
