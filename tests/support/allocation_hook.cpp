#include "allocation_hook.hpp"

#include <cstdlib>
#include <new>

namespace {

std::int64_t allocation_count = 0;
std::int64_t live_count = 0;
std::int64_t allocations_until_failure = 0;  // 0: never fail

void* hooked_allocation(std::size_t size) {
  ++allocation_count;
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  void* const memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  ++live_count;
  return memory;
}

void hooked_release(void* memory) noexcept {
  if (memory != nullptr) {
    --live_count;
    std::free(memory);
  }
}

}  // namespace

namespace peg_trees::allocation_hook {

std::int64_t allocations() noexcept {
  return allocation_count;
}

std::int64_t live_allocations() noexcept {
  return live_count;
}

void fail_at(std::int64_t n) noexcept {
  allocations_until_failure = n;
}

}  // namespace peg_trees::allocation_hook

void* operator new(std::size_t size) {
  return hooked_allocation(size);
}
void* operator new[](std::size_t size) {
  return hooked_allocation(size);
}
void operator delete(void* memory) noexcept {
  hooked_release(memory);
}
void operator delete[](void* memory) noexcept {
  hooked_release(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  hooked_release(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  hooked_release(memory);
}
