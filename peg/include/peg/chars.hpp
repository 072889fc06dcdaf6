#pragma once

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"

namespace peg {

// "c" and ("c1" / "c2" / ...): one character that is one of the listed ones, tested in order.
template <unsigned char... Cs>
struct one {
  static_assert(sizeof...(Cs) > 0, "one<> needs at least one character");
  static_assert(((Cs != 0) && ...), "the terminating NUL is matched only by end_of_text");

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& /*context*/) noexcept {
    const unsigned char c = code_at(at);
    if (((c == Cs) || ...)) {
      ++at;
      return true;
    }
    return false;
  }
};

// [lo-hi]+: the longest run, at least one long, of characters with codes in [lo, hi].
template <unsigned char Lo, unsigned char Hi>
struct range_run {
  static_assert(0 < Lo && Lo <= Hi, "the range must be non-empty and exclude the NUL");

  static constexpr bool in_range(unsigned char c) noexcept { return Lo <= c && c <= Hi; }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& /*context*/) noexcept {
    if (!in_range(code_at(at))) {
      return false;
    }
    do {
      ++at;
    } while (in_range(code_at(at)));
    return true;
  }
};

// The grammar's whitespace skip: blank, carriage return and line feed (not tab). Never fails.
struct spacing {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& /*context*/) noexcept {
    for (;;) {
      const unsigned char c = code_at(at);
      if (c != ' ' && c != '\r' && c != '\n') {
        return true;
      }
      ++at;
    }
  }
};

// The end of the text: the terminating NUL. Like any character matcher it moves past what it
// matched, so on success the cursor stands one past the terminator and must not be read again.
struct end_of_text {
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& /*context*/) noexcept {
    if (*at != '\0') {
      return false;
    }
    ++at;
    return true;
  }
};

}  // namespace peg
