#pragma once

#include <concepts>

#include "peg/cursor.hpp"

namespace peg {

// A context that knows where its text ends: `text_end` points at the NUL that follows the text,
// or is null when it is not known. peg::parse over a std::string_view sets it for the parse.
// Where it is known, end_of_text matches there alone, so a NUL before it is an ordinary byte
// that no terminal matches; word-wide matchers load whole words only where they lie before it.
struct text_bound {
  cursor text_end = nullptr;
};

template <class Context>
concept knows_text_end = std::derived_from<Context, text_bound>;

}  // namespace peg
