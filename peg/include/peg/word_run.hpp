#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "peg/cursor.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/text_bound.hpp"

namespace peg {

namespace detail {

inline constexpr std::uint64_t every_byte = 0x0101010101010101U;
inline constexpr std::uint64_t high_bits = 0x8080808080808080U;

// Eight bytes from the text at `at`, all of which the caller knows to lie in the text.
PEG_ALWAYS_INLINE inline std::uint64_t load_word(cursor at) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// load_word with the byte at `at` in the lowest eight bits and the others above it in order, on
// every platform.
PEG_ALWAYS_INLINE inline std::uint64_t load_word_in_text_order(cursor at) noexcept {
  const std::uint64_t word = load_word(at);
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    std::uint64_t reversed = 0;
    for (unsigned byte = 0; byte < sizeof word; ++byte) {
      reversed = (reversed << 8U) | ((word >> (8U * byte)) & 0xFFU);
    }
    return reversed;
  }
}

inline constexpr std::ptrdiff_t step_bytes = 2 * sizeof(std::uint64_t);

// A word, in text order, whose lowest set bit is the high bit of the first byte of `word` that
// is not in [Lo, Hi] or is one of Except; zero when every byte is in the class. Above that byte
// the bits mean nothing: each test is one subtraction or addition per byte, which is exact for
// the bytes up to the first outside the class (in-class bytes neither carry nor borrow, as
// Lo >= 1 and Hi <= 0x7F) and may carry or borrow from there on. Only the lowest is read.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE constexpr std::uint64_t first_stop(std::uint64_t word) noexcept {
  std::uint64_t stops = word;       // 0x80 and above
  stops |= word - Lo * every_byte;  // below Lo
  if constexpr (Hi < 0x7F) {
    stops |= word + (0x7FU - Hi) * every_byte;  // above Hi
  }
  ((stops |= (word ^ (Except * every_byte)) - every_byte), ...);  // one of Except
  return stops & high_bits;
}

template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE constexpr bool in_class(unsigned char c) noexcept {
  return Lo <= c && c <= Hi && ((c != Except) && ...);
}

// The offset of the first byte whose high bit is set in `stops`, a word in text order that is not
// zero.
PEG_ALWAYS_INLINE inline unsigned first_byte(std::uint64_t stops) noexcept {
  return static_cast<unsigned>(std::countr_zero(stops)) / 8;
}

}  // namespace detail

namespace detail {

// The end of the run of the class that goes on at `end`: by words while sixteen bytes from it
// lie before the text's end, where the context knows it, then byte by byte. A run that ends
// within a word step is done there: its end is not tested a second time.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except, class Context>
PEG_ALWAYS_INLINE inline cursor run_end(cursor end, Context& context) noexcept {
  if constexpr (knows_text_end<Context>) {
    const text_bound& bound = context;
    if (bound.text_end != nullptr) {
      while (bound.text_end - end >= step_bytes) {
        const std::uint64_t first = first_stop<Lo, Hi, Except...>(load_word_in_text_order(end));
        const std::uint64_t second =
            first_stop<Lo, Hi, Except...>(load_word_in_text_order(end + 8));
        if ((first | second) != 0) {
          return end + (first != 0 ? first_byte(first) : 8 + first_byte(second));
        }
        end += step_bytes;
      }
    }
  }
  while (in_class<Lo, Hi, Except...>(code_at(end))) {
    ++end;
  }
  return end;
}

}  // namespace detail

// The longest run, at least one long, of ASCII characters with codes in [Lo, Hi] other than the
// characters Except: ranges<Lo, Hi> minus Except, repeated. The first bytes are tested one at a
// time through a table, as lookup does, so that whether there is a run at all, and where a run
// of up to three bytes ends, are branches the processor can
// predict and run ahead of; the rest is tested sixteen bytes, two words, at a time, so that a
// longer run ending within them costs two loads and no loop, and the tokens after it do not wait
// on a word test's chain of load, test and bit count. The faster form for the runs of a
// grammar's common tokens (digits, plain text in strings), whose varying lengths a byte loop pays
// for with a mispredicted exit. Words are loaded only from a context that knows its text's end
// (`text_bound`), and only where all sixteen bytes lie before the NUL; elsewhere, and in every
// other context, the run is tested a byte at a time.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
struct word_run : detail::runtime_terminal {
  static_assert(0 < Lo && Lo <= Hi && Hi <= 0x7F,
                "the range must be non-empty, exclude the NUL and lie within ASCII");
  static_assert(((0 < Except && Except <= 0x7F) && ...), "excluded characters are ASCII");

  static void spell(std::string& out) {
    detail::spell_class(out,
                        [](unsigned char c) { return detail::in_class<Lo, Hi, Except...>(c); });
  }

  // A run could have gone on where it stopped: it counts as failing there.
  static cursor reach(cursor start, cursor end, bool matched) noexcept {
    return matched ? end : start;
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) noexcept {
    if (!first_table[code_at(at)]) {
      return false;
    }
    cursor end = at + 1;
    for (int tested = 1; tested < bytes_one_at_a_time; ++tested, ++end) {
      if (!first_table[code_at(end)]) {
        at = end;
        return true;
      }
    }
    at = detail::run_end<Lo, Hi, Except...>(end, context);
    return true;
  }

 private:
  // Runs of up to three bytes (the integer parts of coordinates, short keys) end on a predicted
  // branch; more single tests slow the longer runs down more than they gain.
  static constexpr int bytes_one_at_a_time = 3;

  static constexpr std::array<bool, 256> first_table = [] {
    std::array<bool, 256> flags{};
    for (unsigned c = 0; c < 256; ++c) {
      flags[c] = detail::in_class<Lo, Hi, Except...>(static_cast<unsigned char>(c));
    }
    return flags;
  }();
};

// The longest run, at least one long, of the character Common and the characters Others, where
// runs of Common are matched by words as word_run matches them: the whitespace of indented text,
// line breaks each followed by a run of blanks (indent_run<' ', '\n', '\r', '\t'>), which a byte
// loop leaves on a mispredicted exit at every line whose indentation differs from the last. The
// first bytes are tested one at a time, so that no whitespace at all (one table test, as
// lookup_run), a single blank and a short line break end on a predicted branch.
template <unsigned char Common, unsigned char... Others>
struct indent_run : detail::runtime_terminal {
  static_assert(0 < Common && Common <= 0x7F, "the common character is ASCII other than the NUL");
  static_assert(((0 < Others && Others <= 0x7F) && ...), "the other characters are ASCII");

  static void spell(std::string& out) {
    detail::spell_class(out, [](unsigned char c) { return c == Common || ((c == Others) || ...); });
  }

  // A run could have gone on where it stopped: it counts as failing there.
  static cursor reach(cursor start, cursor end, bool matched) noexcept {
    return matched ? end : start;
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) noexcept {
    if (!in_run_table[code_at(at)]) {
      return false;
    }
    cursor end = at + 1;
    for (int tested = 1; tested < bytes_one_at_a_time; ++tested, ++end) {
      if (!in_run_table[code_at(end)]) {
        at = end;
        return true;
      }
    }
    while (in_run_table[code_at(end)]) {
      end = code_at(end) == Common ? detail::run_end<Common, Common>(end + 1, context) : end + 1;
    }
    at = end;
    return true;
  }

 private:
  // Deeper indentation goes by words; fewer single tests slow the short runs of text indented by
  // two blanks per level.
  static constexpr int bytes_one_at_a_time = 4;

  static constexpr std::array<bool, 256> in_run_table = [] {
    std::array<bool, 256> flags{};
    flags[Common] = true;
    ((flags[Others] = true), ...);
    return flags;
  }();
};

}  // namespace peg
