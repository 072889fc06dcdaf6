/*
 * Replaces global new and delete with malloc and free, counting allocations but not releases, so
 * the difference of two readings is the number made between them.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {

std::int64_t allocations = 0;  // the benchmarks run on one thread

void* counted_allocation(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would end in bad_alloc here, so a request for 0 bytes asks
  // for 1.
  if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

std::int64_t peg_trees::bench::heap_allocations() noexcept {
  return allocations;
}

void* operator new(std::size_t size) {
  return counted_allocation(size);
}
void* operator new[](std::size_t size) {
  return counted_allocation(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
// free needs no size, so the argument is ignored.
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
