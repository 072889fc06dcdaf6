#pragma once

#include <cstdint>

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"

namespace peg_trees {

// The expression grammar's whitespace skip: blank, carriage return and line feed (not tab).
// It matches the empty text and never fails, and says so, so that a repetition refuses it and a
// sequence that ends with it needs no rollback. The test is a bit mask over the codes up to the
// blank, which every compiler keeps as one comparison and one bit test.
struct spacing {
  using peg_kind = peg::kind::terminal;
  static constexpr bool matches_empty = true;
  static constexpr bool never_fails = true;

  static constexpr bool is_space(unsigned char c) noexcept {
    constexpr std::uint64_t spaces =
        (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\r') | (std::uint64_t{1} << '\n');
    return c <= ' ' && ((spaces >> c) & 1U) != 0;
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(peg::cursor& at, Context& /*context*/) noexcept {
    while (is_space(peg::code_at(at))) {
      ++at;
    }
    return true;
  }
};

}  // namespace peg_trees
