#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "peg/chars.hpp"
#include "peg/cursor.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"

namespace peg {

namespace detail {

// Membership in the class of ranges<Cs...>, one flag per character code; the NUL is never in it.
template <unsigned char... Cs>
inline constexpr std::array<bool, 256> lookup_table = [] {
  constexpr unsigned char bounds[] = {Cs...};
  constexpr std::size_t count = sizeof...(Cs);
  std::array<bool, 256> flags{};
  for (std::size_t pair = 0; pair + 1 < count; pair += 2) {
    for (std::size_t c = bounds[pair]; c <= bounds[pair + 1]; ++c) {
      flags[c] = true;
    }
  }
  if (count % 2 == 1) {
    flags[bounds[count - 1]] = true;
  }
  flags[0] = false;
  return flags;
}();

}  // namespace detail

// The character class of ranges<Cs...> (pairs of bounds and an optional single character at the
// end), tested with one load from a table of 256 flags instead of a comparison per range: the
// faster form for a class of several ranges on a hot path.
template <unsigned char... Cs>
struct lookup : detail::runtime_terminal {
  static_assert(sizeof...(Cs) > 0, "lookup<> needs at least one range or character");
  static_assert(detail::well_formed_ranges<Cs...>(),
                "every range must be non-empty and exclude the NUL, lo before hi");

  static void spell(std::string& out) {
    detail::spell_class(out, [](unsigned char c) { return detail::lookup_table<Cs...>[c]; });
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (!detail::lookup_table<Cs...>[code_at(at)]) {
      return false;
    }
    ++at;
    return true;
  }
};

// The longest run, at least one long, of characters of that class: lookup<Cs...>+ in one loop.
template <unsigned char... Cs>
struct lookup_run : detail::runtime_terminal {
  static_assert(sizeof...(Cs) > 0, "lookup_run<> needs at least one range or character");
  static_assert(detail::well_formed_ranges<Cs...>(),
                "every range must be non-empty and exclude the NUL, lo before hi");

  static void spell(std::string& out) {
    detail::spell_class(out, [](unsigned char c) { return detail::lookup_table<Cs...>[c]; });
  }

  // A run could have gone on where it stopped: it counts as failing there.
  static cursor reach(cursor start, cursor end, bool matched) noexcept {
    return matched ? end : start;
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (!detail::lookup_table<Cs...>[code_at(at)]) {
      return false;
    }
    do {
      ++at;
    } while (detail::lookup_table<Cs...>[code_at(at)]);
    return true;
  }
};

}  // namespace peg
