#pragma once

#include <concepts>
#include <utility>

#include "peg/cursor.hpp"

// The message of the combinators' check that their operands are defined.
#define PEG_UNDEFINED_OPERAND_MESSAGE                                                        \
  "peg: an operand is used before its definition. If the grammar recurses through it, mark " \
  "that use with peg::outlined<...>; otherwise define the rule before the rules that use it."

// The message of a repetition's check that its operand cannot match the empty text; the
// compiler names the operand in the instantiation that fails.
#define PEG_EMPTY_REPETITION_MESSAGE(repetition)                                               \
  "peg: the operand of " repetition                                                            \
  " can match the empty text, so the repetition would never "                                  \
  "end. Make the operand consume at least one character (e.g. peg::star<peg::opt<X>> becomes " \
  "peg::star<X>) and put any peg::opt around the repetition instead."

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
//
// The check is a function, instantiated once per operand type, whose report is a function of
// its own: an undefined rule is reported once however many combinators name it, and the
// combinators that name it are not made invalid by the report, which would have the compiler
// report every combinator around them too. Naming a rule of a class template instantiates it,
// and so the rules it names, which may be the one whose definition is still in progress: in a
// grammar written as a class template the report names that rule. A concept would not do: its
// satisfaction is cached, and a check that reaches itself again is an error of its own.
template <class E>
inline constexpr bool undefined = false;

template <class E>
constexpr void undefined_operand() noexcept {
  static_assert(undefined<E>, PEG_UNDEFINED_OPERAND_MESSAGE);
}

template <class E>
constexpr bool check_operand() noexcept {
  if constexpr (requires { sizeof(E); }) {
    return true;
  } else {
    undefined_operand<E>();
    return false;
  }
}

// True, once every operand has been checked; a report on an undefined one has been made.
template <class... Es>
constexpr bool operands_checked() noexcept {
  static_cast<void>((check_operand<Es>() && ...));
  return true;
}

}  // namespace detail

// The recognizer's context: it carries nothing and no matcher reads it.
struct no_tree {};

}  // namespace peg
