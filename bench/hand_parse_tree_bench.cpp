// The flat sum's parse tree built by hand (hand_parse_tree.hpp) beside the runtime's parse-tree
// rows on the same buffers, timed the same way: the builder's storage is set up and released
// outside the timed part, so both rows time the building alone.
#include <benchmark/benchmark.h>

#include <optional>

#include "allocation_hook.hpp"
#include "hand_parse_tree.hpp"
#include "inputs.hpp"
#include "rows.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::hand_parse_tree;
using peg_trees::bench::input;

void hand_build(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  std::int64_t allocations = 0;
  std::int64_t nodes = 0;
  std::int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<hand_parse_tree> tree;
    tree.emplace();
    peg::cursor at = text;
    const std::int64_t faults_before = peg_trees::bench::page_faults();
    state.ResumeTiming();
    const std::int64_t before = hook::allocations();
    const bool matched = tree->build_list(at);
    allocations += hook::allocations() - before;
    benchmark::DoNotOptimize(tree->root());
    state.PauseTiming();
    faults += peg_trees::bench::page_faults() - faults_before;
    nodes = tree->pool().allocated_count();
    if (!matched || *at != '\0') {
      state.SkipWithError("the builder did not read the whole buffer");
    }
    tree.reset();
    state.ResumeTiming();
  }
  peg_trees::bench::set_common_counters(state, in, allocations);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["page_faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void register_all() {
  for (const input& in : peg_trees::bench::inputs()) {
    if (in.name.starts_with("flat_1000")) {
      benchmark::RegisterBenchmark(peg_trees::bench::row_name("hand/parse_tree/" + in.name).c_str(),
                                   hand_build, std::cref(in));
    }
  }
}

const bool registered = peg_trees::bench::add_rows(register_all);

}  // namespace
