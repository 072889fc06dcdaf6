#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "perf/benchmark.hpp"

namespace peg_trees::bench {

// One benchmark input: an expression and the -p buffer filled with its copies.
struct input {
  std::string name;
  std::string expression;
  std::unique_ptr<benchmark_buffer> buffer;
  std::size_t length;  // of the text in the buffer
};

// The counters every row reports: bytes per second, and heap allocations per pass.
inline void set_common_counters(benchmark::State& state, const input& in,
                                std::int64_t allocations) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.length));
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

inline std::string flat_sum(std::size_t length) {
  std::string text = "1";
  while (text.size() + 2 <= length) {
    text += "+1";
  }
  return text;
}

inline std::string nested(std::size_t depth) {
  return std::string(depth, '(') + "1" + std::string(depth, ')');
}

inline const std::vector<input>& inputs() {
  static const std::vector<input> all = [] {
    std::vector<input> made;
    const auto add = [&made](std::string name, std::string expression) {
      auto buffer = std::make_unique<benchmark_buffer>();
      fill_benchmark_buffer(*buffer, expression);
      const std::size_t length = std::strlen(buffer->data());
      made.push_back({std::move(name), std::move(expression), std::move(buffer), length});
    };
    add("default", "2*(3+5)");
    add("single", "7");
    add("flat_1000", flat_sum(1000));
    add("nested_1000", nested(500));
    return made;
  }();
  return all;
}

}  // namespace peg_trees::bench
