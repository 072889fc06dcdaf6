#pragma once

#include <concepts>
#include <utility>

#include "peg/cursor.hpp"

// The message of the combinators' check that their operands are defined.
#define PEG_UNDEFINED_OPERAND_MESSAGE                                                        \
  "peg: an operand is used before its definition. If the grammar recurses through it, mark " \
  "that use with peg::outlined<...>; otherwise define the rule before the rules that use it."

namespace peg {

// The matcher contract: a type with a static `match(cursor&, Context&)` returning bool.
// On success the cursor has moved past exactly the matched text (possibly empty); on failure it
// holds the value it had on entry. A matcher never reads past the terminating NUL, and failure is
// a return value, never an exception of its own.
template <class M, class Context>
concept matcher =
    std::same_as<decltype(M::match(std::declval<cursor&>(), std::declval<Context&>())), bool>;

namespace detail {

// A complete type. An operand that is not complete where a combinator is instantiated is a rule
// used before its definition, which in a grammar is almost always unmarked recursion: every
// matcher is inlined into its caller, so a rule that reaches itself again without a
// peg::outlined in between would have to be inlined into itself.
template <class E>
concept defined = requires {
  sizeof(E);
};

}  // namespace detail

// The recognizer's context: it carries nothing and no matcher reads it.
struct no_tree {};

}  // namespace peg
