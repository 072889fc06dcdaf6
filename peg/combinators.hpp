#pragma once

#include "peg/cursor.hpp"

namespace peg {

// e1 e2 ... en: every element in turn, each from where the one before stopped. On failure the
// sequence restores the cursor to its own start, even though the failed element has already
// restored itself; nested sequences thus unwind innermost first.
template <class... Es>
struct seq {
  template <class Context>
  static bool match(cursor& at, Context& context) {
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
  static bool match(cursor& at, Context& context) {
    return (Es::match(at, context) || ...);
  }
};

// e*: greedy, never fails, never gives an iteration back. An iteration that fails midway is
// undone, leaving the cursor after the last complete one.
template <class E>
struct star {
  template <class Context>
  static bool match(cursor& at, Context& context) {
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
  static bool match(cursor& at, Context& context) {
    return E::match(at, context) && star<E>::match(at, context);
  }
};

}  // namespace peg
