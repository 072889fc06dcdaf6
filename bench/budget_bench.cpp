// A grammar that backtracks exponentially, S <- A 'x' / A 'y' / A ; A <- '(' S ')' / 'a', on
// texts nested d deep ((...(a)...)), which take 6 * 3^d - 2 calls: without a step budget at
// depths where that still ends, and with the default budget at 19 deep (39 bytes, about 7 * 10^9
// calls unbounded), where the budget ends the parse after about a million.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "peg/peg_tree.hpp"
#include "rows.hpp"

namespace {

using peg::choice;
using peg::end_of_text;
using peg::one;
using peg::outlined;
using peg::seq;

template <class Build>
struct backtracking {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  struct s;
  struct a : node<2, choice<seq<one<'('>, outlined<s>, one<')'>>, one<'a'>>> {};
  struct s : node<1, choice<seq<outlined<a>, one<'x'>>, seq<outlined<a>, one<'y'>>, outlined<a>>> {
  };
  struct text : seq<outlined<s>, end_of_text> {};
};

std::string nested(std::size_t depth) {
  return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// The tree builder on a text `depth` deep, with the default budget or none; the steps each
// parse took, and whether the budget ended it.
void exponential(benchmark::State& state, std::size_t depth, bool bounded) {
  const std::string text = nested(depth);
  std::int64_t steps = 0;
  bool exceeded = false;
  for (auto _ : state) {
    peg::tree_context context;
    if (!bounded) {
      context.set_unlimited_steps();
    }
    const bool matched = peg::parse<backtracking<peg::build_parse_tree>::text>(text, context);
    benchmark::DoNotOptimize(matched);
    steps = context.steps_taken();
    exceeded = context.steps_exceeded();
    if (matched == exceeded) {
      state.SkipWithError("the parse neither matched nor ran out of steps");
    }
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["budget_spent"] = exceeded ? 1 : 0;
}

void register_all() {
  for (const std::size_t depth : {8, 10, 12}) {
    benchmark::RegisterBenchmark(
        peg_trees::bench::row_name("budget/exponential/unbounded/depth_" + std::to_string(depth))
            .c_str(),
        exponential, depth, false)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark(
      peg_trees::bench::row_name("budget/exponential/default_budget/depth_19").c_str(), exponential,
      19, true)
      ->Unit(benchmark::kMillisecond);
}

const bool registered = peg_trees::bench::add_rows(register_all);

}  // namespace
