#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "json_corpus.hpp"
#include "rows.hpp"

namespace peg_trees::bench {

// The counters of every JSON row: bytes per second over the document, and heap allocations per
// pass (calls of the global operator new).
inline void set_json_counters(benchmark::State& state, const std::string& document,
                              std::int64_t allocations) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(document.size()));
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// The page faults per pass of a row that builds and releases a tree.
inline void set_fault_counter(benchmark::State& state, std::int64_t faults) {
  state.counters["page_faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// Registers `function` for every document of the corpus as "json/<document>/<row>".
template <class Function>
void register_json_row(const std::string& row, Function function) {
  for (const json_corpus_entry& entry : json_corpus()) {
    benchmark::RegisterBenchmark(row_name("json/" + entry.name + "/" + row).c_str(), function,
                                 std::cref(entry.text));
  }
}

}  // namespace peg_trees::bench
