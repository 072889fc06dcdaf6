#pragma once

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"

// The message of the combinators' check that their operands are defined.
#define PEG_UNDEFINED_OPERAND_MESSAGE                                                        \
  "peg: an operand is used before its definition. If the grammar recurses through it, mark " \
  "that use with peg::outlined<...>; otherwise define the rule before the rules that use it."

// The message of the check that a type used as a matcher declares what it is.
#define PEG_UNDECLARED_MATCHER_MESSAGE                                                         \
  "peg: a type used as a matcher does not declare what it is. Give it `using peg_kind = "      \
  "peg::kind::terminal;` (a test of characters) or, for a combinator, a kind such as "         \
  "peg::kind::sequence and its operands, `using peg_operands = peg::operands<...>;` (see the " \
  "guide, \"Matchers of your own\")."

// The message of a repetition's check that its operand cannot match the empty text; the
// compiler names the operand in the instantiation that fails.
#define PEG_EMPTY_REPETITION_MESSAGE(repetition)                                               \
  "peg: the operand of " repetition                                                            \
  " can match the empty text, so the repetition would never "                                  \
  "end. Make the operand consume at least one character (e.g. peg::star<peg::opt<X>> becomes " \
  "peg::star<X>) and put any peg::opt around the repetition instead."

namespace peg {

// The matcher contract: a type with a static `match(cursor&, Context&)` returning bool, which
// declares what it is (below). On success the cursor has moved past exactly the matched text
// (possibly empty); on failure it holds the value it had on entry. A matcher never reads past
// the terminating NUL, and failure is a return value, never an exception of its own.
template <class M, class Context>
concept matcher =
    std::same_as<decltype(M::match(std::declval<cursor&>(), std::declval<Context&>())), bool>;

// The declaration every matcher makes in its type: `peg_kind`, one of the kinds below, and, for
// every kind but a terminal, `peg_operands`, the list of its operands. Everything the runtime
// knows of a matcher (whether it can match the empty text, fail, link nodes, where a rollback
// goes, its first character test, how an error report spells it, what the checked build
// analyses) is worked out from the declaration and its operands' declarations alone. A rule of a
// grammar derived from a matcher inherits its declaration.
//
// A combinator may also name itself, `using peg_self = ...;` (the runtime's do), so that a rule
// derived from it is told from it: such a rule is a rule of the grammar, which a trace can record
// by name.
//
// A matcher may also give its own spelling for error reports, `static void spell(std::string&)`
// (the runtime's terminals do; peg::spell, peg/spelling.hpp, writes an operand's), and a terminal
// may say how far it read (`reach`, see peg/error_report.hpp).
template <class... Es>
struct operands {};

namespace kind {
// Tests characters and links nothing. It matches at least one character and can fail, unless
// it declares `static constexpr bool matches_empty = true` (it may match the empty text) or
// `static constexpr bool never_fails = true`; one that links nodes itself declares
// `static constexpr bool links_nodes = true` and is taken to leave them behind when it fails.
struct terminal {};
// Every operand in turn, each from where the one before stopped; fails when one fails.
struct sequence {};
// The first operand that matches; fails when all do.
struct ordered_choice {};
// Its one operand as often as it matches, zero or more times; never fails.
struct zero_or_more {};
// Its one operand once, then as zero_or_more.
struct one_or_more {};
// Its one operand or the empty match; never fails.
struct optional {};
// Matches the empty text where its operand matches, and links nothing (peg::at).
struct look_ahead {};
// Matches the empty text where its operand does not match, and links nothing (peg::not_at).
struct negative_look_ahead {};
// Its one operand, never looked through: a recursion point (peg::outlined).
struct recursion {};
// Its one operand under a node of its own, which the rule removes again when it fails.
struct node {};
// Its one operand, a test of characters, then a childless node over what it matched.
struct leaf {};
}  // namespace kind

namespace detail {

// The name of a type as the compiler spells it, e.g. "peg::seq<peg::one<'a'>, ...>".
template <class T>
constexpr std::string_view type_name() noexcept {
#if defined(__GNUC__) || defined(__clang__)
  const std::string_view function = __PRETTY_FUNCTION__;
  const std::size_t start = function.find("T = ") + 4;
  std::size_t end = function.find(';', start);
  if (end == std::string_view::npos) {
    end = function.rfind(']');
  }
  return function.substr(start, end - start);
#else
  return "(unnamed type)";
#endif
}

// Whether M declares a kind. Evaluated where a combinator names M, which may be before M is
// defined (unmarked recursion, reported on its own), so a constant rather than a concept, whose
// satisfaction compilers refuse to see change.
template <class M>
inline constexpr bool declared_matcher = requires {
  typename M::peg_kind;
};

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

// An operand without a declaration is reported once, by the same pattern.
template <class E>
constexpr void undeclared_operand() noexcept {
  static_assert(undefined<E>, PEG_UNDECLARED_MATCHER_MESSAGE);
}

template <class E>
constexpr bool check_declared() noexcept {
  if constexpr (!declared_matcher<E>) {
    undeclared_operand<E>();
  }
  return true;
}

// The checks of the repetitions and the leaves, made by the same pattern: the class that checks
// stays valid, so that the rules that name it report nothing more (clang would otherwise report
// each of them as used before its definition).
template <class E>
struct empty_star_operand {
  static constexpr void report() noexcept {
    static_assert(undefined<E>, PEG_EMPTY_REPETITION_MESSAGE("peg::star"));
  }
};
template <class E>
struct empty_plus_operand {
  static constexpr void report() noexcept {
    static_assert(undefined<E>, PEG_EMPTY_REPETITION_MESSAGE("peg::plus"));
  }
};
template <class Body>
struct linking_leaf_body {
  static constexpr void report() noexcept {
    static_assert(undefined<Body>,
                  "peg: the body of a leaf links nodes, which would become the leaf's siblings. A "
                  "leaf's body must be characters alone: make the rule a node instead of a leaf, "
                  "or build the body from terminals.");
  }
};

// Makes Report's report, which does not compile, where Holds is false; true either way.
template <bool Holds, class Report>
constexpr bool check() noexcept {
  if constexpr (!Holds) {
    Report::report();
  }
  return true;
}

// Defined: whether the operand is complete, evaluated where a combinator names it, which may
// instantiate it; the report is made once per undefined operand. A defined operand must declare
// what it is.
template <class E, bool Defined>
constexpr bool check_operand() noexcept {
  if constexpr (!Defined) {
    undefined_operand<E>();
  } else {
    check_declared<E>();
  }
  return true;
}

template <class M>
using kind_of = typename M::peg_kind;

// The declaration of the runtime's own terminals, whose tests show that they match as declared.
struct runtime_terminal {
  using peg_kind = kind::terminal;
  static constexpr bool peg_declaration_tested = true;
};

template <class M, class Kind>
constexpr bool declares_kind() noexcept {
  if constexpr (requires { typename M::peg_kind; }) {
    return std::is_same_v<typename M::peg_kind, Kind>;
  } else {
    return false;
  }
}

// Whether M is a rule of a grammar derived from a combinator that names itself (peg_self).
template <class M>
constexpr bool named_rule() noexcept {
  if constexpr (requires { typename M::peg_self; }) {
    return !std::is_same_v<M, typename M::peg_self>;
  } else {
    return false;
  }
}

// Whether M declares the kind Kind (false for a type without a declaration).
template <class M, class Kind>
inline constexpr bool is_kind = declares_kind<M, Kind>();

}  // namespace detail

// A context observes matching when it names an observer, `using observer = O;`, a class with
// any of three static hooks, each of which runs what it observes and returns its result:
//
//   template <class T, class Context> static bool terminal(cursor& at, Context& context);
//     a terminal T, run as T::match(at, context);
//   template <class Rule, class Context> static bool rule(cursor& at, Context& context);
//     a rule with a node (peg::kind::node or peg::kind::leaf), run as Rule::run(at, context),
//     or a rule of the grammar without one (derived from a combinator that names itself), run
//     as Rule::match(at, context);
//   template <class E, attempt_role Role, class Context>
//   static bool attempt(cursor& at, Context& context);
//     E where its failure does not pass to the caller: an attempt whose failure is absorbed and
//     which can link nodes and then fail (role absorbed, run in a rollback scope as
//     peg::detail::scoped_attempt, after E's first character test), or the operand of a
//     look-ahead (run on a copy of the cursor, as peg::detail::plain_look_ahead, with the
//     look-ahead's result returned).
//
// A hook the observer does not define is the plain run. Error reports and traces are the
// runtime's two observers; every other context compiles to the plain runs alone.
enum class attempt_role { absorbed, look_ahead, negative_look_ahead };

template <class Context>
concept observing = requires {
  typename Context::observer;
};

namespace detail {

template <class Observer, class T, class Context>
concept observes_terminals = requires(cursor& at, Context& context) {
  { Observer::template terminal<T>(at, context) } -> std::same_as<bool>;
};

template <class Observer, class Rule, class Context>
concept observes_rules = requires(cursor& at, Context& context) {
  { Observer::template rule<Rule>(at, context) } -> std::same_as<bool>;
};

}  // namespace detail

// A context that runs rarely, once per failed parse, says so with
// `static constexpr bool peg_cold = true;` (the error report's context does). In such a context
// every matcher is a function of its own that the compiler may inline or call as it sees fit,
// rather than one forced into its caller: forced folding builds one function per recursion point
// out of every matcher below it, once per context, which costs most of the compile time of a
// grammar and is worth it only where the parse is hot. What a matcher does is the same either
// way; a cold pass takes more instructions, and its stack per level of recursion stays within
// the depth limit's bound (tests/json/stack_depth_test.cpp measures it).
template <class Context>
concept cold = requires {
  requires Context::peg_cold;
};

// A context whose parses may take more instructions so that its grammar compiles faster says so
// with `static constexpr bool peg_rule_calls = true;` (the error report's context does, unless
// its base says otherwise). In such a context each rule of the grammar (a rule derived from a
// combinator that names itself, or one with a node or a leaf) is one function of its own, called
// where the rule is used, with the terminals and combinators of its body folded into it: the
// compiler optimises the grammar one rule at a time, once per rule rather than once per use, as
// it does a parser written with one function per rule. What a rule does is the same either way;
// each rule matched or tried costs a call.
template <class Context>
concept rule_calls = requires {
  requires Context::peg_rule_calls;
};

namespace detail {
template <class E, class Context>
bool cold_run(cursor& at, Context& context);

// Whether M is a rule of the grammar: one derived from a combinator that names itself, or one
// with a node or a leaf.
template <class M>
constexpr bool grammar_rule() noexcept;

template <class E, class Context>
cursor rule_call(cursor at, Context& context);
}  // namespace detail

// Runs the matcher E at the cursor: what every combinator does with its operands, and what a
// combinator of one's own does with its own, so that the context's observer sees each terminal
// and each rule of the grammar without a node (a rule derived from a combinator that names
// itself). A rule with a node or a leaf calls the rule hook itself. In a cold context the run is
// a call of detail::cold_run, and a rule's run in a context with rule calls one of
// detail::rule_call, each of which makes it with Direct set.
template <class E, class Context, bool Direct = false>
PEG_ALWAYS_INLINE inline bool match(cursor& at, Context& context) {
  static_assert(detail::check_declared<E>());
  if constexpr (cold<Context> && !Direct) {
    return detail::cold_run<E>(at, context);
  } else if constexpr (rule_calls<Context> && !Direct && detail::grammar_rule<E>()) {
    const cursor end = detail::rule_call<E>(at, context);
    if (end == nullptr) {
      return false;
    }
    at = end;
    return true;
  } else if constexpr (observing<Context>) {
    using observer = typename Context::observer;
    if constexpr (detail::is_kind<E, kind::terminal>) {
      if constexpr (detail::observes_terminals<observer, E, Context>) {
        return observer::template terminal<E>(at, context);
      } else {
        return E::match(at, context);
      }
    } else if constexpr (detail::named_rule<E>() && detail::observes_rules<observer, E, Context>) {
      return observer::template rule<E>(at, context);
    } else {
      return E::match(at, context);
    }
  } else {
    return E::match(at, context);
  }
}

namespace detail {

// E's run in a cold context: a function of its own per matcher and context, without the forced
// inlining, so that the compiler folds into its callers only what its own measure finds small.
template <class E, class Context>
inline bool cold_run(cursor& at, Context& context) {
  return peg::match<E, Context, true>(at, context);
}

template <class M>
constexpr bool grammar_rule() noexcept {
  return named_rule<M>() || is_kind<M, kind::node> || is_kind<M, kind::leaf>;
}

// A rule's run in a context with rule calls: one function per rule and context. The cursor
// goes in by value and comes back as the end of the match (null on failure), so that it travels
// in registers, as peg::outlined's call does.
template <class E, class Context>
PEG_NEVER_INLINE cursor rule_call(cursor at, Context& context) {
  return peg::match<E, Context, true>(at, context) ? at : nullptr;
}

// peg::match<E> as a matcher of its own.
template <class E, class Context>
struct observed_run {
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return peg::match<E>(at, context);
  }
};

// What the runtime's combinators run for an operand E: E itself in a context that neither
// observes nor is cold, where peg::match<E> would be E::match alone, so that no function stands
// between a combinator and its operand for the compiler to optimise once more with the operand
// folded in; peg::match<E> otherwise.
template <class E, class Context>
using runner = std::conditional_t<observing<Context> || cold<Context> || rule_calls<Context>,
                                  observed_run<E, Context>, E>;

// E's body run directly, in a context with rule calls.
template <class E, class Context>
struct direct_run {
  PEG_ALWAYS_INLINE static bool match(cursor& at, Context& context) {
    return peg::match<E, Context, true>(at, context);
  }
};

// What a function of E's own runs for E: its body where E's run would be a rule call, which the
// function already is; runner<E> otherwise.
template <class E, class Context>
using call_runner = std::conditional_t<rule_calls<Context> && grammar_rule<E>(),
                                       direct_run<E, Context>, runner<E, Context>>;

}  // namespace detail

// The recognizer's context: it carries nothing and no matcher reads it.
struct no_tree {};

}  // namespace peg
