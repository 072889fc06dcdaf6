/*
 * Routes the program's global operator new and delete through malloc, aligned_alloc and free,
 * keeping two counters and a failure countdown on the way. Both allocation helpers count the call
 * first, then check the countdown, and raise the live count only once memory is in hand, so a
 * failed call shows in the total but not among the live blocks. The state is plain, unsynchronized
 * globals shared by every operator below.
 */
#include "allocation_hook.hpp"

#include <cstdlib>
#include <new>

namespace {

std::int64_t allocation_count = 0;
std::int64_t live_count = 0;
std::int64_t allocations_until_failure = 0;  // 0: never fail

void* hooked_allocation(std::size_t size) {
  ++allocation_count;
  // After fail_at(3) the countdown goes 3, 2, 1, 0 and the third call throws; at 0 the first test
  // is false, so later calls pass.
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would be taken for exhaustion below.
  void* const memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  ++live_count;
  return memory;
}

// Storage aligned beyond what malloc gives (compact node blocks), counted and failed as the rest.
void* hooked_aligned_allocation(std::size_t size, std::align_val_t alignment) {
  ++allocation_count;
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
  // With alignment 64, size 100 gives 163 / 64 * 64 = 128, and size 0 gives 64.
  void* const memory = std::aligned_alloc(align, rounded);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  ++live_count;
  return memory;
}

// free accepts blocks from both malloc and aligned_alloc, so one release serves every delete.
// Deleting null leaves the live count unchanged.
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
  // Overwrites a countdown still in progress; the counters keep running.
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
// The size goes unused, since free needs only the pointer.
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  hooked_release(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  hooked_release(memory);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return hooked_aligned_allocation(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return hooked_aligned_allocation(size, alignment);
}
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
  hooked_release(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept {
  hooked_release(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  hooked_release(memory);
}
void operator delete[](void* memory, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
  hooked_release(memory);
}
