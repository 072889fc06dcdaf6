#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "peg/cursor.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/detail/vector_runs.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/text_bound.hpp"

namespace peg {

namespace detail {

// The end of the run of the class that goes on at `end`: many bytes at a time (vector_runs.hpp)
// where the context knows the text's end, byte by byte elsewhere.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except, class Context>
PEG_ALWAYS_INLINE inline cursor run_end(cursor end, Context& context) noexcept {
  if constexpr (knows_text_end<Context>) {
    const text_bound& bound = context;
    if (bound.text_end != nullptr) {
      return class_run_end<Lo, Hi, Except...>(end, bound.text_end);
    }
  }
  while (in_class<Lo, Hi, Except...>(code_at(end))) {
    ++end;
  }
  return end;
}

// run_end<C, C>, where an end within the first thirty-two bytes is a predicted offset
// (indentation_end).
template <unsigned char C, class Context>
PEG_ALWAYS_INLINE inline cursor indentation_run_end(cursor end, Context& context) noexcept {
  if constexpr (knows_text_end<Context>) {
    const text_bound& bound = context;
    if (bound.text_end != nullptr) {
      return indentation_end<C>(end, bound.text_end);
    }
  }
  return run_end<C, C>(end, context);
}

}  // namespace detail

// The longest run, at least one long, of ASCII characters with codes in [Lo, Hi] other than the
// characters Except: ranges<Lo, Hi> minus Except, repeated. The first bytes are tested one at a
// time through a table, as lookup does, so that whether there is a run at all, and where a run
// of up to three bytes ends, are branches the processor can
// predict and run ahead of; the rest is tested sixteen bytes or more at a time (SSE2 on x86-64,
// AVX2 past the first thirty-two where the processor has it, two 64-bit words elsewhere), so that
// a longer run ending within them costs one load and no loop, and the tokens after it do not
// wait on a byte loop's chain of load and test. The faster form for the runs of a grammar's
// common tokens (digits, plain text in strings), whose varying lengths a byte loop pays for with
// a mispredicted exit. Vectors are loaded only from a context that knows its text's end
// (`text_bound`), and only where all their bytes lie before it; elsewhere, and in every other
// context, the run is tested a byte at a time.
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
// runs of Common are tested many bytes at a time as word_run tests its runs: the whitespace of
// indented text, line breaks each followed by a run of blanks (indent_run<' ', '\n', '\r',
// '\t'>), which a byte loop leaves on a mispredicted exit at every line whose indentation differs
// from the last. The first two bytes are tested one at a time, so that no whitespace at all (one
// table test, as lookup_run) and a single blank end on a predicted branch. Where a run of Common
// ends within its first thirty-two bytes, its length is a predicted jump
// (detail::predicted_offset): the lines of an indented text at one depth repeat their
// indentation, and the tokens after it go on without waiting for the vector test.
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
      end =
          code_at(end) == Common ? detail::indentation_run_end<Common>(end + 1, context) : end + 1;
    }
    at = end;
    return true;
  }

 private:
  // A line break and its indentation go on to the vector test after two single tests; more
  // single tests help text indented by two blanks per level and slow text indented by four.
  static constexpr int bytes_one_at_a_time = 2;

  static constexpr std::array<bool, 256> in_run_table = [] {
    std::array<bool, 256> flags{};
    flags[Common] = true;
    ((flags[Others] = true), ...);
    return flags;
  }();
};

// The longest run, at least one long, of the ASCII characters of word_run<Lo, Hi, Except...> and
// of well-formed UTF-8 sequences of two to four bytes (RFC 3629: no overlong forms, surrogates
// or code points above U+10FFFF): the body of a string whose delimiters and escapes are Except.
// The ASCII stretches are tested many bytes at a time, as word_run tests its runs past their
// first bytes, but from the first byte on; each byte of 0x80 and above must begin a whole
// sequence, else the run ends before it, so a rule after the run can say which byte of the
// sequence is wrong. The first byte is tested through a table, so that no run at all is one
// predicted branch.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
struct utf8_run : detail::runtime_terminal {
  static_assert(0 < Lo && Lo <= Hi && Hi <= 0x7F,
                "the range must be non-empty, exclude the NUL and lie within ASCII");
  static_assert(((0 < Except && Except <= 0x7F) && ...), "excluded characters are ASCII");

  // The class or "utf8", a well-formed UTF-8 sequence, as the run takes either.
  static void spell(std::string& out) {
    out += '(';
    detail::spell_class(out,
                        [](unsigned char c) { return detail::in_class<Lo, Hi, Except...>(c); });
    out += " / utf8)";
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
    // The vector test from the first byte on: the stretches of a string body (keys, the runs
    // between escapes) are of varying lengths, whose single tests a processor mispredicts more
    // often than the test that they would spare.
    cursor end = at;
    cursor text_end = nullptr;
    if constexpr (knows_text_end<Context>) {
      const text_bound& bound = context;
      text_end = bound.text_end;
    }
    if (text_end != nullptr) {
      end = detail::utf8_run_end<Lo, Hi, Except...>(end, text_end);
    } else {
      // A NUL-terminated text: the NUL ends every class and every sequence, so no byte past it is
      // read, and no end is needed.
      end = detail::utf8_run_end_with<Lo, Hi, Except...>(end, nullptr, [](cursor from) {
        while (detail::in_class<Lo, Hi, Except...>(code_at(from))) {
          ++from;
        }
        return from;
      });
    }
    if (end == at) {
      return false;
    }
    at = end;
    return true;
  }

 private:
  // The class's characters and the bytes that may lead a sequence.
  static constexpr std::array<bool, 256> first_table = [] {
    std::array<bool, 256> flags{};
    for (unsigned c = 0; c < 256; ++c) {
      flags[c] = detail::in_class<Lo, Hi, Except...>(static_cast<unsigned char>(c)) ||
                 detail::utf8_leads[c].length != 0;
    }
    return flags;
  }();
};

}  // namespace peg
