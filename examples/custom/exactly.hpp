#pragma once

// A combinator written outside the runtime: E exactly N times. Its declaration says that it is
// a sequence of N copies of E, so the runtime treats it as one: rolled back where a failure is
// absorbed, refused under a leaf when E links nodes, run once under peg::outlined (only its first
// character test runs before the call), spelled in error reports as E{N}, and seen by error
// reports and traces through peg::match.

#include <cstddef>
#include <string>
#include <utility>

#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/spelling.hpp"

namespace custom {

namespace detail {

template <class E, class Indices>
struct copies;
template <class E, std::size_t... I>
struct copies<E, std::index_sequence<I...>> {
  template <std::size_t>
  using same = E;
  using type = peg::operands<same<I>...>;
};

}  // namespace detail

template <std::size_t N, class E>
struct exactly {
  using peg_kind = peg::kind::sequence;
  using peg_operands = typename detail::copies<E, std::make_index_sequence<N>>::type;
  using peg_self = exactly;

  static void spell(std::string& out) {
    peg::spell<E>(out);
    out += '{' + std::to_string(N) + '}';
  }

  // As every matcher: on failure the cursor is where it was; what E linked before the failure
  // is the caller's to remove, as for a peg::seq.
  template <class Context>
  PEG_ALWAYS_INLINE static bool match(peg::cursor& at, Context& context) {
    const peg::cursor start = at;
    for (std::size_t i = 0; i < N; ++i) {
      if (!peg::match<E>(at, context)) {
        at = start;
        return false;
      }
    }
    return true;
  }
};

}  // namespace custom
