#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "perf/benchmark.hpp"
#include "rows.hpp"

namespace peg_trees::bench {

// One benchmark input: an expression and a buffer filled with its copies the way -p fills its
// buffer. The -p size (100000 characters) keeps the plain name; larger buffers carry their size.
struct input {
  std::string name;
  std::string expression;
  std::unique_ptr<std::vector<char>> buffer;
  std::size_t length;  // of the text in the buffer
  bool at_p_size;      // the buffer is as large as the one -p reads
};

// The counters every row reports: bytes per second and time per byte, and heap allocations per
// pass.
inline void set_common_counters(benchmark::State& state, const input& in,
                                std::int64_t allocations) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in.length));
  state.counters["time_per_byte"] = benchmark::Counter(
      static_cast<double>(in.length),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
    const auto add = [&made](std::string name, const std::string& expression, std::size_t size) {
      auto buffer = std::make_unique<std::vector<char>>(size);
      fill_benchmark_buffer(*buffer, expression);
      const std::size_t length = std::strlen(buffer->data());
      const bool at_p_size = size == benchmark_buffer_size;
      made.push_back({std::move(name), expression, std::move(buffer), length, at_p_size});
    };
    add("default", "2*(3+5)", benchmark_buffer_size);
    add("single", "7", benchmark_buffer_size);
    add("flat_1000", flat_sum(1000), benchmark_buffer_size);
    add("nested_1000", nested(500), benchmark_buffer_size);
    // The same fillers at 10 and 100 times the -p size: the cost per byte should not grow.
    for (const auto& [suffix, size] :
         {std::pair{"_1MB", std::size_t{1000000}}, std::pair{"_10MB", std::size_t{10000000}}}) {
      add(std::string("default") + suffix, "2*(3+5)", size);
      add(std::string("flat_1000") + suffix, flat_sum(1000), size);
    }
    return made;
  }();
  return all;
}

}  // namespace peg_trees::bench
