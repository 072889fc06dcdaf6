#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <new>
#include <type_traits>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"

// AddressSanitizer, under clang (__has_feature) or g++ (__SANITIZE_ADDRESS__).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEG_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PEG_ADDRESS_SANITIZER)
#define PEG_ADDRESS_SANITIZER 1
#endif
#if defined(PEG_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace peg {

namespace detail {

// Marks memory the program must not touch, or may touch again, for AddressSanitizer; nothing in
// other builds.
inline void poison_region([[maybe_unused]] void* at, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(PEG_ADDRESS_SANITIZER)
  __asan_poison_memory_region(at, bytes);
#endif
}
inline void unpoison_region([[maybe_unused]] void* at,
                            [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(PEG_ADDRESS_SANITIZER)
  __asan_unpoison_memory_region(at, bytes);
#endif
}

// The node blocks that this thread's pools gave back, kept for the pools to come: a tree built
// after another was released takes the storage the earlier one used, already mapped and in the
// cache, instead of asking the heap again. The heap would not do that by itself: with glibc's
// defaults, the blocks freed at the end of a tree are the top of the heap, or mapped one by one,
// and go back to the kernel, so that every tree pays a page fault for every page of its nodes.
// A cache below every pool, rather than a pool that callers keep from one parse to the next, so
// that every grammar and every caller has it with no change of interface (each tree_context owns
// its pool) and a pool's counts and free list stay its own.
//
// Blocks are kept by their size in nodes, a power of two from min_nodes up (the sizes of the
// default block sequence), each size a list, newest first; a block of another size, or one that
// would take the kept total past byte_limit, goes back to the heap. Small blocks are left to the
// heap, which serves them from memory it already holds; a pool of blocks of a few nodes is one
// that wants its nodes to be heap allocations of their own. A thread's blocks are freed when it
// ends, or by release_node_block_cache. Each node type has a cache of its own (blocks are sized
// in nodes), with a bound of its own.
template <class Node>
class basic_node_block_cache {
 public:
  static constexpr std::size_t min_nodes = 256;
  // The nodes of a tree of about 1.4 million nodes of 48 bytes: a program that built one much
  // larger tree does not hold all of its memory until it ends.
  static constexpr std::size_t byte_limit = std::size_t{64} << 20;

  // A kept block of `nodes` nodes of `bytes` bytes, or null when there is none.
  void* take(std::size_t nodes, std::size_t bytes) noexcept {
    const std::size_t size_class = class_of(nodes);
    if (size_class >= lists_.size() || lists_[size_class] == nullptr) {
      return nullptr;
    }
    kept_block* const block = lists_[size_class];
    unpoison_region(block, bytes);
    lists_[size_class] = block->next;
    kept_bytes_ -= bytes;
    return block;
  }

  // Keeps a block of `nodes` nodes of `bytes` bytes, or gives it back to the heap.
  void give_back(void* storage, std::size_t nodes, std::size_t bytes) noexcept {
    const std::size_t size_class = class_of(nodes);
    if (closed_ || size_class >= lists_.size() || kept_bytes_ + bytes > byte_limit) {
      deallocate(storage);
      return;
    }
    reaper();  // the thread's end frees what is kept from now on
    auto* const block = ::new (storage) kept_block{lists_[size_class]};
    lists_[size_class] = block;
    kept_bytes_ += bytes;
    // A kept block is out of bounds to everything but its link, so that the sanitizer still
    // reports a node used after its tree was released.
    poison_region(block + 1, bytes - sizeof(kept_block));
  }

  void release_all() noexcept {
    for (kept_block*& list : lists_) {
      while (list != nullptr) {
        kept_block* const block = list;
        list = block->next;
        deallocate(block);
      }
    }
    kept_bytes_ = 0;
  }

  [[nodiscard]] std::size_t kept_bytes() const noexcept { return kept_bytes_; }

  // The storage of a new block of `bytes` bytes from the heap, and its return there: compact
  // nodes' blocks are aligned to their chunks' size (peg/compact_node.hpp), the others as the
  // heap aligns.
  static constexpr bool aligned = std::is_same_v<Node, compact_node>;
  static void* allocate(std::size_t bytes) {
    if constexpr (aligned) {
      return ::operator new (bytes, std::align_val_t{compact_chunk_bytes});
    } else {
      return ::operator new(bytes);
    }
  }
  static void deallocate(void* storage) noexcept {
    if constexpr (aligned) {
      ::operator delete (storage, std::align_val_t{compact_chunk_bytes});
    } else {
      ::operator delete(storage);
    }
  }

  static basic_node_block_cache& of_this_thread() noexcept {
    // Trivially destructible, so that it can be used while the thread's objects are destroyed:
    // a pool that ends after the reaper gives its blocks straight back to the heap.
    thread_local constinit basic_node_block_cache cache;
    return cache;
  }

 private:
  struct kept_block {
    kept_block* next;
  };

  // Empties the thread's cache when the thread ends and keeps it closed from then on.
  struct reaper_type {
    reaper_type() = default;
    reaper_type(const reaper_type&) = delete;
    reaper_type& operator=(const reaper_type&) = delete;
    reaper_type(reaper_type&&) = delete;
    reaper_type& operator=(reaper_type&&) = delete;
    ~reaper_type() {
      basic_node_block_cache& cache = of_this_thread();
      cache.release_all();
      cache.closed_ = true;
    }
  };
  static void reaper() noexcept {
    thread_local reaper_type reaper;
    (void)reaper;
  }

  // The index of the list of blocks of `nodes` nodes, or the number of lists when they are not
  // kept.
  static std::size_t class_of(std::size_t nodes) noexcept {
    if (nodes < min_nodes || !std::has_single_bit(nodes)) {
      return size_classes;
    }
    return static_cast<std::size_t>(std::countr_zero(nodes / min_nodes));
  }

  static constexpr std::size_t size_classes = 48;
  std::array<kept_block*, size_classes> lists_{};
  std::size_t kept_bytes_ = 0;
  bool closed_ = false;
};

using node_block_cache = basic_node_block_cache<tree_node>;
using compact_node_block_cache = basic_node_block_cache<compact_node>;

}  // namespace detail

// Frees the node blocks that this thread keeps for its next trees (a program that has built its
// last large tree can give that memory back).
inline void release_node_block_cache() noexcept {
  detail::node_block_cache::of_this_thread().release_all();
  detail::compact_node_block_cache::of_this_thread().release_all();
}

}  // namespace peg
