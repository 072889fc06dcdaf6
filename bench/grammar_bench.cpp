// Our recognizer and tree builders on the -p buffer: time per pass, bytes per second, the nodes
// the pool obtained (allocated_count) and the heap allocations per pass. Releasing a tree is not
// timed, as in -p.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <optional>

#include "allocation_hook.hpp"
#include "grammar/recognizer.hpp"
#include "grammar/tree_builders.hpp"
#include "inputs.hpp"
#include "peg/tree_context.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::input;
using peg_trees::bench::set_common_counters;

void recognizer(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    peg::cursor at = text;
    peg::no_tree context;
    while (peg_trees::recognize_expression_ws(at, context)) {
    }
    benchmark::DoNotOptimize(at);
    if (*at != '\0') {
      state.SkipWithError("the recognizer stopped before the end of the buffer");
      break;
    }
  }
  set_common_counters(state, in, hook::allocations() - before);
}

template <bool (*Build)(peg::cursor&, peg::tree_context&)>
void tree_build(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  std::int64_t allocations = 0;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<peg::tree_context> context;
    context.emplace();
    peg::cursor at = text;
    state.ResumeTiming();
    const std::int64_t before = hook::allocations();
    const bool matched = Build(at, *context);
    allocations += hook::allocations() - before;
    benchmark::DoNotOptimize(context->root);
    state.PauseTiming();
    nodes = context->pool.allocated_count();
    if (!matched || *at != '\0') {
      state.SkipWithError("the builder did not read the whole buffer");
    }
    context.reset();
    state.ResumeTiming();
  }
  set_common_counters(state, in, allocations);
  state.counters["nodes"] = static_cast<double>(nodes);
}

void register_all() {
  for (const input& in : peg_trees::bench::inputs()) {
    benchmark::RegisterBenchmark(("ours/recognizer/" + in.name).c_str(), recognizer, std::cref(in));
    benchmark::RegisterBenchmark(("ours/parse_tree/" + in.name).c_str(),
                                 tree_build<peg_trees::parse_tree_list>, std::cref(in));
    benchmark::RegisterBenchmark(("ours/syntax_tree/" + in.name).c_str(),
                                 tree_build<peg_trees::syntax_tree_list>, std::cref(in));
  }
}

const bool registered = (register_all(), true);

}  // namespace

// Freed memory stays in the process between passes (for every peer alike), so that each pass
// measures building a tree, not the kernel handing out and zeroing fresh pages. A single cold
// build, with its page faults, is what -p shows.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
