// Our recognizer and tree builders on the -p buffer and on larger buffers filled the same way:
// time per pass and per byte, the nodes the pool obtained (allocated_count), the heap allocations
// and page faults per pass. Releasing a tree is not timed in the build rows, as in -p; each build
// row has a release row beside it that times only the release, as a command performs it.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "allocation_hook.hpp"
#include "grammar/recognizer.hpp"
#include "grammar/tree_builders.hpp"
#include "inputs.hpp"
#include "peg/tree_context.hpp"
#include "rows.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::input;
using peg_trees::bench::page_faults;
using peg_trees::bench::row_name;
using peg_trees::bench::set_common_counters;

using builder = bool (*)(peg::cursor&, peg::tree_context&);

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

// Time per node of the pool's count, so that inputs of different shapes compare.
void set_node_counters(benchmark::State& state, std::int64_t nodes) {
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["time_per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

bool build_whole(builder build, const char* text, peg::tree_context& context) {
  peg::cursor at = text;
  return build(at, context) && *at == '\0';
}

template <builder Build>
void tree_build(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  std::int64_t allocations = 0;
  std::int64_t faults = 0;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<peg::tree_context> context;
    context.emplace();
    peg::cursor at = text;
    const std::int64_t faults_before = page_faults();
    state.ResumeTiming();
    const std::int64_t before = hook::allocations();
    const bool matched = Build(at, *context);
    allocations += hook::allocations() - before;
    benchmark::DoNotOptimize(context->root());
    state.PauseTiming();
    faults += page_faults() - faults_before;
    nodes = context->allocated_count();
    if (!matched || *at != '\0') {
      state.SkipWithError("the builder did not read the whole buffer");
    }
    context.reset();
    state.ResumeTiming();
  }
  set_common_counters(state, in, allocations);
  set_node_counters(state, nodes);
  state.counters["page_faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// The release of a built tree as a command performs it: disposing of the tree and destroying the
// pool, which returns every node's storage.
template <builder Build>
void tree_release(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  std::int64_t allocations = 0;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<peg::tree_context> context;
    context.emplace();
    if (!build_whole(Build, text, *context)) {
      state.SkipWithError("the builder did not read the whole buffer");
    }
    nodes = context->allocated_count();
    const std::int64_t before = hook::allocations();
    state.ResumeTiming();
    context.reset();
    allocations += hook::allocations() - before;
  }
  set_common_counters(state, in, allocations);
  set_node_counters(state, nodes);
}

// A release row builds a tree, untimed, for every release it times, so its passes are counted
// rather than grown until the timed part adds up: a cheap release would otherwise need an
// enormous number of builds. About 2 * 10^7 bytes of text built per repetition.
benchmark::IterationCount release_iterations(const input& in) {
  return std::max<benchmark::IterationCount>(3, 20'000'000 / static_cast<std::int64_t>(in.length));
}

void register_all() {
  for (const input& in : peg_trees::bench::inputs()) {
    benchmark::RegisterBenchmark(row_name("ours/recognizer/" + in.name).c_str(), recognizer,
                                 std::cref(in));
    benchmark::RegisterBenchmark(row_name("ours/parse_tree/" + in.name).c_str(),
                                 tree_build<peg_trees::parse_tree_list>, std::cref(in));
    benchmark::RegisterBenchmark(row_name("ours/parse_tree_release/" + in.name).c_str(),
                                 tree_release<peg_trees::parse_tree_list>, std::cref(in))
        ->Iterations(release_iterations(in));
    benchmark::RegisterBenchmark(row_name("ours/syntax_tree/" + in.name).c_str(),
                                 tree_build<peg_trees::syntax_tree_list>, std::cref(in));
    benchmark::RegisterBenchmark(row_name("ours/syntax_tree_release/" + in.name).c_str(),
                                 tree_release<peg_trees::syntax_tree_list>, std::cref(in))
        ->Iterations(release_iterations(in));
  }
}

const bool registered = peg_trees::bench::add_rows(register_all);

}  // namespace

// The heap mode comes first, before any row runs or allocates: --warm_heap keeps freed memory in
// the process between passes (for every peer alike), so that each pass measures building a tree,
// not the kernel handing out and zeroing fresh pages; without it, glibc's defaults hold, as in a
// program as shipped. Then the rows are registered under names that say the mode.
int main(int argc, char** argv) {
  const auto warm_flag = std::find_if(argv + 1, argv + argc, [](const char* argument) {
    return std::string_view(argument) == "--warm_heap";
  });
  if (warm_flag != argv + argc) {
    std::rotate(warm_flag, warm_flag + 1, argv + argc);
    --argc;
    peg_trees::bench::warm_heap_run() = true;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  for (const peg_trees::bench::rows_registration registration :
       peg_trees::bench::row_registrations()) {
    registration();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
