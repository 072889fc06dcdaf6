#pragma once

#include <cstdint>

namespace peg_trees::bench {

// The number of calls of the global allocation functions so far in this process; the benchmark
// binary replaces them to count.
std::int64_t heap_allocations() noexcept;

}  // namespace peg_trees::bench
