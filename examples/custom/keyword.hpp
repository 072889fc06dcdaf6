#pragma once

// A terminal written outside the runtime: a keyword in any mix of upper and lower case
// (keyword<"select"> matches "SELECT", "Select", ...). Its declaration says that it is a
// terminal, which consumes at least one character and can fail; it spells itself in error
// reports as "select"i and fails, as a literal does, after the prefix it matched.

#include <cstddef>
#include <string>

#include "peg/cursor.hpp"
#include "peg/literal.hpp"
#include "peg/matcher.hpp"

namespace custom {

// Text must be lower-case ASCII letters.
template <peg::fixed_string Text>
struct keyword {
  using peg_kind = peg::kind::terminal;

  static constexpr bool lower_letters() noexcept {
    for (std::size_t i = 0; i < Text.size(); ++i) {
      if (Text.chars[i] < 'a' || Text.chars[i] > 'z') {
        return false;
      }
    }
    return Text.size() > 0;
  }
  static_assert(lower_letters(), "a keyword is written in lower-case ASCII letters");

  // How many of the keyword's characters the text at `at` begins with, in any case. A NUL
  // differs from every letter, so the count stops at the text's end.
  static std::size_t matched_prefix(peg::cursor at) noexcept {
    std::size_t count = 0;
    while (count < Text.size() && (static_cast<unsigned char>(at[count]) | 0x20U) ==
                                      static_cast<unsigned char>(Text.chars[count])) {
      ++count;
    }
    return count;
  }

  template <class Context>
  static bool match(peg::cursor& at, Context& /*context*/) noexcept {
    if (matched_prefix(at) != Text.size()) {
      return false;
    }
    at += Text.size();
    return true;
  }

  static void spell(std::string& out) {
    out += '"';
    out.append(Text.chars, Text.size());
    out += "\"i";
  }

  // Where an error report counts the keyword as failing: after the prefix it matched.
  static peg::cursor reach(peg::cursor start, peg::cursor /*end*/, bool matched) noexcept {
    return matched ? nullptr : start + matched_prefix(start);
  }
};

}  // namespace custom
