#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "json_document.hpp"

namespace peg_trees::bench {

// The counters of every JSON row: bytes per second over the document, and heap allocations per
// pass (calls of the global operator new).
inline void set_json_counters(benchmark::State& state, std::int64_t allocations) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(json_benchmark_document().size()));
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

}  // namespace peg_trees::bench
