#pragma once

#include <cstdint>

// Replaces the global allocation functions of the executable that links it, to count heap
// allocations and to make one of them fail on purpose. The benchmarks use the counts; the
// allocation-failure tests use the failure point. Single-threaded use only.
namespace peg_trees::allocation_hook {

// Calls of the global allocation functions so far, successful or not.
std::int64_t allocations() noexcept;

// Blocks obtained and not yet returned.
std::int64_t live_allocations() noexcept;

// Makes the n-th allocation from now throw std::bad_alloc (and every later one succeed again);
// 0 disarms it.
void fail_at(std::int64_t n) noexcept;

}  // namespace peg_trees::allocation_hook
