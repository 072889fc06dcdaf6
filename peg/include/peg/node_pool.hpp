#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "peg/compact_node.hpp"
#include "peg/inlining.hpp"
#include "peg/memory_budget.hpp"
#include "peg/node_block_cache.hpp"
#include "peg/tree_node.hpp"

namespace peg {

// The allocator of the nodes of one tree, of one node type (peg::tree_node or peg::compact_node).
// Freed nodes go onto a free list (last in, first out) and are handed out again before any new
// storage is used, so backtracking and collapsing cost no heap traffic. New nodes are carved from
// blocks; the blocks double in size up to a bound. When the pool is destroyed its blocks go to the
// thread's node_block_cache, which hands them to the next pools, so that a tree built after another
// was released finds its storage mapped and warm; other sizes, and whatever the cache's bound
// leaves out, go back to the heap.
//
// `allocated_count` is the number of nodes the pool has brought into being and not yet deleted,
// in use or free. Since a node is made only when the free list is empty, it is the peak number of
// nodes in use until the pool is drained.
template <class Node>
class basic_node_pool {
 public:
  using node_type = Node;

  // Block sizes in nodes: the first block, and the largest that doubling may reach (3 MB of
  // nodes; a tree of 100000 characters of text needs about ten blocks). A test can set both to 1
  // so that every new node is its own heap allocation (the cache keeps no such block). Sizes are
  // valid when 1 <= first <= largest <= max_nodes: sizes given as constants are checked when the
  // program compiles, sizes known only at run time through `checked`, which throws
  // std::invalid_argument.
  class block_sizes {
   public:
    // The largest block that doubling may reach: its bytes, and twice as many, fit a size_t.
    static constexpr std::size_t max_nodes =
        (std::numeric_limits<std::size_t>::max() / 4) / sizeof(Node);

    block_sizes() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): sizes are written as {first, largest}
    consteval block_sizes(std::size_t first_nodes, std::size_t largest_nodes = std::size_t{1} << 16)
        : first_(first_nodes), largest_(largest_nodes) {
      if (!valid(first_nodes, largest_nodes)) {
        invalid_block_sizes();  // peg: block sizes need 1 <= first <= largest <= max_nodes
      }
    }

    // Sizes known only at run time.
    static block_sizes checked(std::size_t first_nodes, std::size_t largest_nodes) {
      if (!valid(first_nodes, largest_nodes)) {
        throw std::invalid_argument(
            "peg::node_pool::block_sizes: need 1 <= first <= largest <= max_nodes");
      }
      return block_sizes(first_nodes, largest_nodes, unchecked{});
    }

    [[nodiscard]] constexpr std::size_t first() const noexcept { return first_; }
    [[nodiscard]] constexpr std::size_t largest() const noexcept { return largest_; }

    static constexpr bool valid(std::size_t first_nodes, std::size_t largest_nodes) noexcept {
      return 1 <= first_nodes && first_nodes <= largest_nodes && largest_nodes <= max_nodes;
    }

   private:
    struct unchecked {};
    constexpr block_sizes(std::size_t first_nodes, std::size_t largest_nodes,
                          unchecked /*valid*/) noexcept
        : first_(first_nodes), largest_(largest_nodes) {}

    // Not constexpr: reached while a constant is evaluated, it is the compile error, which shows
    // the line of its call.
    static void invalid_block_sizes() noexcept {}

    std::size_t first_ = 256;
    std::size_t largest_ = std::size_t{1} << 16;
  };

  basic_node_pool() = default;
  explicit basic_node_pool(block_sizes sizes) noexcept
      : next_block_nodes_(sizes.first()), sizes_(sizes) {}
  basic_node_pool(const basic_node_pool&) = delete;
  basic_node_pool& operator=(const basic_node_pool&) = delete;
  basic_node_pool(basic_node_pool&&) = delete;
  basic_node_pool& operator=(basic_node_pool&&) = delete;
  ~basic_node_pool() { delete_all(); }

  // A node holding the given values with `next` and `child` null: a free one if there is any,
  // otherwise a new one. Throws memory_limit_reached when a new block would take the budget's
  // bytes past its limit, and std::bad_alloc when the heap is exhausted; the counts are then
  // unchanged.
  PEG_ALWAYS_INLINE Node* acquire_node(rule_id id, const char* begin, const char* end) {
    if (free_list_ != nullptr) {
      Node* const node = free_list_;
      free_list_ = node->next;
      node->next = nullptr;
      --free_count_;
      node->~Node();
      return ::new (static_cast<void*>(node)) Node(id, begin, end);
    }
    if (next_slot_ == block_end_) {
      add_block();
    }
    void* const slot = next_slot_;
    prefetch_ahead();
    next_slot_ += sizeof(Node);
    ++allocated_count_;
    return ::new (slot) Node(id, begin, end);
  }

  // Pushes one node onto the free list, without looking at its children or siblings.
  PEG_ALWAYS_INLINE void free_node(Node* node) noexcept {
    node->next = free_list_;
    free_list_ = node;
    node->child = nullptr;
    ++free_count_;
  }

  // Frees `first`, the siblings after it and all their descendants, in post-order: a node's
  // subtree before the node, siblings first to last. Recurses on `child` only, so the depth of
  // the recursion is the depth of the tree. The caller clears the link that held `first`.
  void release_chain(Node* first) noexcept {
    Node* node = first;
    while (node != nullptr) {
      release_chain(node->child);
      Node* const next = node->next;
      free_node(node);
      node = next;
    }
  }

  // Deletes every free node, head of the free list first. Nodes in use are not touched.
  void drain() noexcept {
    while (free_list_ != nullptr) {
      Node* const node = free_list_;
      free_list_ = node->next;
      node->next = nullptr;
      --free_count_;
      --allocated_count_;
      node->~Node();
    }
  }

  // Deletes every node, in use or free, and gives all storage back, to the thread's block cache
  // or the heap; both counts end at 0 and the pool can serve again. Destroying a node releases
  // nothing, so no node is visited: the blocks go back whole. The caller drops every pointer to the
  // pool's nodes first.
  void delete_all() noexcept {
    static_assert(std::is_final_v<Node>, "no derived node may need its destructor run");
    free_list_ = nullptr;
    allocated_count_ = 0;
    free_count_ = 0;
    release_blocks();
    next_slot_ = nullptr;
    block_end_ = nullptr;
    next_block_nodes_ = sizes_.first();
  }

  [[nodiscard]] std::int32_t allocated_count() const noexcept { return allocated_count_; }
  [[nodiscard]] std::int32_t free_count() const noexcept { return free_count_; }

  // The bytes the pool's blocks may take, with whatever else is charged to the same budget (a
  // trace's storage), and those they take. A block is charged whole, header and spare storage
  // included, before it is allocated, and refunded when it is given back.
  [[nodiscard]] detail::byte_budget& budget() noexcept { return budget_; }
  [[nodiscard]] const detail::byte_budget& budget() const noexcept { return budget_; }

 private:
  struct block_header {
    block_header* previous;
    std::size_t nodes;
  };
  static_assert(sizeof(block_header) % alignof(Node) == 0);

  // Nodes are carved in address order, so the storage of a node to come is known long before it
  // is needed: asking the cache for it now hides the memory's latency when a tree is too large
  // for the cache (the hardware's own prefetching falls behind a parse tree's stream of nodes).
  // Every block has that distance of spare storage behind its last slot, so the address asked
  // for always lies inside the block's allocation and the test costs nothing. The function is
  // always inlined: to g++ a function that only prefetches has no effect, so a call of it that is
  // not inlined is deleted, and the prefetch with it.
  static constexpr std::size_t prefetch_distance = 64 * sizeof(Node);

  PEG_ALWAYS_INLINE void prefetch_ahead() const noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(next_slot_ + prefetch_distance, 1, 3);
#endif
  }

  static constexpr std::size_t block_bytes(std::size_t nodes) noexcept {
    return sizeof(block_header) + nodes * sizeof(Node) + prefetch_distance;
  }

  // Once per block: kept out of acquire_node, which is inlined into every rule that makes a
  // node.
  PEG_NEVER_INLINE void add_block() {
    const std::size_t nodes = next_block_nodes_;
    const std::size_t bytes = block_bytes(nodes);
    budget_.charge(bytes);
    void* storage = detail::basic_node_block_cache<Node>::of_this_thread().take(nodes, bytes);
    if (storage == nullptr) {
      try {
        storage = ::operator new(bytes);
      } catch (...) {
        budget_.refund(bytes);
        throw;
      }
    }
    block_bytes_ += bytes;
    auto* const block = ::new (storage) block_header{blocks_, nodes};
    blocks_ = block;
    next_slot_ = reinterpret_cast<std::byte*>(block + 1);
    block_end_ = next_slot_ + nodes * sizeof(Node);
    if (next_block_nodes_ < sizes_.largest()) {
      next_block_nodes_ *= 2;
    }
  }

  void release_blocks() noexcept {
    if (blocks_ == nullptr) {
      return;
    }
    detail::basic_node_block_cache<Node>& cache =
        detail::basic_node_block_cache<Node>::of_this_thread();
    while (blocks_ != nullptr) {
      block_header* const block = blocks_;
      blocks_ = block->previous;
      cache.give_back(block, block->nodes, block_bytes(block->nodes));
    }
    budget_.refund(block_bytes_);
    block_bytes_ = 0;
  }

  Node* free_list_ = nullptr;
  std::int32_t allocated_count_ = 0;
  std::int32_t free_count_ = 0;

  std::byte* next_slot_ = nullptr;  // the next unused slot of the newest block
  std::byte* block_end_ = nullptr;
  block_header* blocks_ = nullptr;  // newest block first
  std::size_t next_block_nodes_ = block_sizes{}.first();
  block_sizes sizes_{};
  std::size_t block_bytes_ = 0;  // the bytes of the pool's blocks, charged to the budget
  detail::byte_budget budget_;
};

// The pool of the classic node, and that of the compact one.
using node_pool = basic_node_pool<tree_node>;
using compact_node_pool = basic_node_pool<compact_node>;

}  // namespace peg
