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

// Whether an operand is defined where a combinator names it. An operand that is not complete
// there is a rule used before its definition, which in a grammar is almost always unmarked
// recursion: every matcher is inlined into its caller, so a rule that reaches itself again
// without a peg::outlined in between would have to be inlined into itself.
//
// Each combinator tests completeness itself (`requires { sizeof(E); }` in its own
// static_assert), which instantiates a rule of a class template, and so the rules it names, one
// of which may be the rule whose definition is in progress: the report then names that one. The
// report is a function instantiated once per undefined operand, so it is made once however many
// combinators name the rule, and no combinator is made invalid by it (which would have the
// compiler report every combinator around it too). A concept or a checking function would be
// entered again, for the same operand, while its first evaluation is still in progress, which
// compilers reject with errors of their own.
template <class E>
inline constexpr bool undefined = false;

template <class E>
constexpr void undefined_operand() noexcept {
  static_assert(undefined<E>, PEG_UNDEFINED_OPERAND_MESSAGE);
}

// Defined: whether the operand is complete, evaluated where a combinator names it, which may
// instantiate it; the report is made once per undefined operand.
template <class E, bool Defined>
constexpr bool check_operand() noexcept {
  if constexpr (!Defined) {
    undefined_operand<E>();
  }
  return true;
}

}  // namespace detail

// The recognizer's context: it carries nothing and no matcher reads it.
struct no_tree {};

}  // namespace peg
