#pragma once

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"

namespace peg {

// e1 e2 ... en: every element in turn, each from where the one before stopped. On failure the
// sequence restores the cursor to its own start, even though the failed element has already
// restored itself; nested sequences thus unwind innermost first.
template <class... Es>
struct seq {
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
// already left the cursor where the choice found it.
template <class... Es>
struct choice {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return (Es::match(at, context) || ...);
  }
};

// e*: greedy, never fails, never gives an iteration back. An iteration that fails midway is
// undone, leaving the cursor after the last complete one.
template <class E>
struct star {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    for (;;) {
      const cursor mark = at;
      if (!E::match(at, context)) {
        at = mark;
        return true;
      }
    }
  }
};

// e+: one iteration, then as e*.
template <class E>
struct plus {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return E::match(at, context) && star<E>::match(at, context);
  }
};

// E as a function of its own. Every other matcher is inlined into its caller; a recursive grammar
// marks the rule through which it recurses with this, so that the recursion is a plain call.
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
