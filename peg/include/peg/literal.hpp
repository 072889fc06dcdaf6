#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "peg/cursor.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"

namespace peg {

// A string literal as a template argument: literal<"true">. Holds the characters and the
// terminating NUL of the literal it is made from.
template <std::size_t N>
struct fixed_string {
  // NOLINTNEXTLINE(google-explicit-constructor): converts from the literal in a template argument
  constexpr fixed_string(const char (&text)[N]) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      chars[i] = text[i];
    }
  }

  [[nodiscard]] static constexpr std::size_t size() noexcept { return N - 1; }

  char chars[N] = {};  // NOLINT(*-avoid-c-arrays): a structural type needs a plain array
};

namespace detail {

template <std::size_t N>
constexpr bool has_no_nul(const fixed_string<N>& text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.chars[i] == '\0') {
      return false;
    }
  }
  return true;
}

}  // namespace detail

// "text": the characters of the literal, in order. Compares one character at a time and stops at
// the first difference, so it never reads past the terminating NUL of the text.
template <fixed_string Text>
struct literal : detail::runtime_terminal {
  static_assert(Text.size() > 0, "literal<\"\"> would match the empty text: leave it out");
  static_assert(detail::has_no_nul(Text), "the terminating NUL is matched only by end_of_text");

 private:
  template <std::size_t... I>
  PEG_ALWAYS_INLINE static bool equal(cursor at, std::index_sequence<I...> /*positions*/) noexcept {
    return ((at[I] == Text.chars[I]) && ...);
  }

 public:
  // How many of the literal's characters the text at `at` begins with.
  static std::size_t matched_prefix(cursor at) noexcept {
    std::size_t count = 0;
    while (count < Text.size() && at[count] == Text.chars[count]) {
      ++count;
    }
    return count;
  }

  template <class Context>
  PEG_ALWAYS_INLINE static bool match(cursor& at, [[maybe_unused]] Context& context) noexcept {
    if (!equal(at, std::make_index_sequence<Text.size()>{})) {
      return false;
    }
    at += Text.size();
    return true;
  }

  static void spell(std::string& out) { detail::spell_string(out, Text.chars, Text.size()); }

  // A literal fails after the prefix it matched.
  static cursor reach(cursor start, cursor /*end*/, bool matched) noexcept {
    return matched ? nullptr : start + matched_prefix(start);
  }
};

}  // namespace peg
