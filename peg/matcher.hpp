#pragma once

#include <concepts>

#include "peg/cursor.hpp"

namespace peg {

// The matcher contract: a type with a static `match(cursor&, Context&)` returning bool.
// On success the cursor has moved past exactly the matched text (possibly empty); on failure it
// holds the value it had on entry. A matcher never reads past the terminating NUL, and failure is
// a return value, never an exception of its own.
template <class M, class Context>
concept matcher = requires(cursor& at, Context& context) {
  { M::match(at, context) } -> std::same_as<bool>;
};

// The recognizer's context: it carries nothing and no matcher reads it.
struct no_tree {};

}  // namespace peg
