#pragma once

#include <cstddef>

namespace peg_trees::detail {

// The UTF-8 sequence that starts at `at` (before `end`): how many bytes it has, and whether they
// are a well-formed sequence (Unicode's table 3-7: no overlong forms, no surrogates, nothing
// above U+10FFFF). An ill-formed one is the maximal subpart that could still have begun a
// well-formed sequence, at least one byte: a writer that puts one U+FFFD for each does what
// Unicode recommends, as Python's and the WHATWG's decoders do.
struct utf8_sequence {
  std::size_t length;
  bool well_formed;
};

utf8_sequence next_utf8_sequence(const char* at, const char* end) noexcept;

}  // namespace peg_trees::detail
