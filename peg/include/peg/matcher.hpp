#pragma once

#include <concepts>
#include <utility>

#include "peg/cursor.hpp"

namespace peg {

// The matcher contract: a type with a static `match(cursor&, Context&)` returning bool.
// On success the cursor has moved past exactly the matched text (possibly empty); on failure it
// holds the value it had on entry. A matcher never reads past the terminating NUL, and failure is
// a return value, never an exception of its own.
template <class M, class Context>
concept matcher =
    std::same_as<decltype(M::match(std::declval<cursor&>(), std::declval<Context&>())), bool>;

// The recognizer's context: it carries nothing and no matcher reads it.
struct no_tree {};

}  // namespace peg
