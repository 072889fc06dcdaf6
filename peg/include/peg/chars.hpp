#pragma once

#include <bit>
#include <cstddef>
#include <string>
#include <utility>

#include "peg/cursor.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/text_bound.hpp"

namespace peg {

// "c" and ("c1" / "c2" / ...): one character that is one of the listed ones.
template <unsigned char... Cs>
struct one : detail::runtime_terminal {
  static_assert(sizeof...(Cs) > 0, "one<> needs at least one character");
  static_assert(((Cs != 0) && ...), "the terminating NUL is matched only by end_of_text");

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (contains(code_at(at))) {
      ++at;
      return true;
    }
    return false;
  }

  static void spell(std::string& out) {
    detail::spell_class(out, [](unsigned char c) { return ((c == Cs) || ...); });
  }

 private:
  static constexpr unsigned char lowest = [] {
    unsigned char least = 0xFF;
    ((least = Cs < least ? Cs : least), ...);
    return least;
  }();
  static constexpr unsigned char spread = [] {
    unsigned char most = 0;
    ((most = Cs > most ? Cs : most), ...);
    return static_cast<unsigned char>(most - lowest);
  }();

  // Two characters whose codes differ in one bit, such as '+' and '-' or 'e' and 'E', are one
  // test: the distance from the lower must be 0 or that bit. Compilers then branch once, where
  // a chain of comparisons may be turned into a select that is tested a second time.
  static constexpr bool contains(unsigned char c) noexcept {
    if constexpr (sizeof...(Cs) == 2 && std::has_single_bit(spread)) {
      return (static_cast<unsigned char>(c - lowest) & static_cast<unsigned char>(~spread)) == 0;
    } else {
      return ((c == Cs) || ...);
    }
  }
};

// .: any one character other than the terminating NUL.
struct any : detail::runtime_terminal {
  static void spell(std::string& out) { out += "any character"; }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (*at == '\0') {
      return false;
    }
    ++at;
    return true;
  }
};

// [lo1-hi1 lo2-hi2 ... c]: one character in one of the inclusive ranges given as pairs of
// bounds, or equal to the single character that an odd count of arguments leaves at the end:
// ranges<'a', 'z', 'A', 'Z', '_'> is [a-zA-Z_].
namespace detail {

// Whether the arguments of ranges<...> are pairs of bounds lo <= hi above the NUL, optionally
// followed by one character other than the NUL.
template <unsigned char... Cs>
constexpr bool well_formed_ranges() noexcept {
  constexpr unsigned char bounds[] = {Cs...};
  constexpr std::size_t pair_count = sizeof...(Cs) / 2;
  for (std::size_t i = 0; i < pair_count; ++i) {
    if (bounds[2 * i] == 0 || bounds[2 * i] > bounds[2 * i + 1]) {
      return false;
    }
  }
  return sizeof...(Cs) % 2 == 0 || bounds[sizeof...(Cs) - 1] != 0;
}

}  // namespace detail

// [lo1-hi1 lo2-hi2 ... c]: one character in one of the inclusive ranges given as pairs of
// bounds, or equal to the single character that an odd count of arguments leaves at the end:
// ranges<'a', 'z', 'A', 'Z', '_'> is [a-zA-Z_].
template <unsigned char... Cs>
struct ranges : detail::runtime_terminal {
  static_assert(sizeof...(Cs) > 0, "ranges<> needs at least one range or character");
  static_assert(detail::well_formed_ranges<Cs...>(),
                "every range must be non-empty and exclude the NUL, lo before hi");

 private:
  static constexpr unsigned char bounds[] = {Cs...};
  static constexpr std::size_t pair_count = sizeof...(Cs) / 2;
  static constexpr bool has_single = sizeof...(Cs) % 2 == 1;

  template <std::size_t... I>
  PEG_ALWAYS_INLINE static constexpr bool contains(unsigned char c,
                                                   std::index_sequence<I...> /*pairs*/) noexcept {
    return ((bounds[2 * I] <= c && c <= bounds[2 * I + 1]) || ...) ||
           (has_single && c == bounds[sizeof...(Cs) - 1]);
  }

 public:
  PEG_ALWAYS_INLINE static constexpr bool contains(unsigned char c) noexcept {
    return contains(c, std::make_index_sequence<pair_count>{});
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (!contains(code_at(at))) {
      return false;
    }
    ++at;
    return true;
  }

  static void spell(std::string& out) {
    detail::spell_class(out, [](unsigned char c) { return contains(c); });
  }
};

// [lo-hi]+: the longest run, at least one long, of characters with codes in [lo, hi].
template <unsigned char Lo, unsigned char Hi>
struct range_run : detail::runtime_terminal {
  static_assert(0 < Lo && Lo <= Hi, "the range must be non-empty and exclude the NUL");

  static constexpr bool in_range(unsigned char c) noexcept { return Lo <= c && c <= Hi; }

  static void spell(std::string& out) { detail::spell_class(out, in_range); }

  // A run could have gone on where it stopped: it counts as failing there.
  static cursor reach(cursor start, cursor end, bool matched) noexcept {
    return matched ? end : start;
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (!in_range(code_at(at))) {
      return false;
    }
    do {
      ++at;
    } while (in_range(code_at(at)));
    return true;
  }
};

// The end of the text: the NUL that follows it. In a context that knows where its text ends
// (peg::text_bound, set by peg::parse over a text), only that NUL, so that a NUL inside the text
// is not its end. It matches the empty text there and leaves the cursor on the end, so that
// whatever follows it (the next iteration of a repetition, the caller) reads the NUL and stops,
// and no span reaches past the text.
struct end_of_text : detail::runtime_terminal {
  static constexpr bool matches_empty = true;

  static void spell(std::string& out) { out += "end of text"; }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) noexcept {
    if constexpr (knows_text_end<Context>) {
      const text_bound& bound = context;
      return bound.text_end != nullptr ? at == bound.text_end : *at == '\0';
    } else {
      static_cast<void>(context);
      return *at == '\0';
    }
  }
};

}  // namespace peg
