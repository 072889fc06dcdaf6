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
  // unchanged. A compact node's span must lie in the text of the last start_text.
  PEG_ALWAYS_INLINE Node* acquire_node(rule_id id, const char* begin, const char* end) {
    return acquire<false>(nullptr, id, begin, end);
  }

  // As acquire_node, and stores the node's link at `at`. For compact nodes this is cheaper than
  // assigning the node to the link, since the pool knows the link of the node it hands out.
  PEG_ALWAYS_INLINE Node* acquire_node_at(link_of<Node>* at, rule_id id, const char* begin,
                                          const char* end) {
    return acquire<true>(at, id, begin, end);
  }

  // Makes `text` the text that the spans of the compact nodes to come lie in. One pool builds
  // over one text at a time: every node it holds is read against the text last given, so its
  // caller starts a text only while the pool holds no node in use. Spans then lie in
  // [text, text + compact_node::max_length]. Costs a write per chunk the pool holds; nothing for
  // classic nodes, whose spans are pointers.
  void start_text(const char* text) noexcept {
    if constexpr (chunked) {
      text_ = text;
      origin_ = detail::low_bits(text);
      write_headers();
    } else {
      static_cast<void>(text);
    }
  }

  // Moves the spans of the nodes the pool holds, which lie in the text of the last start_text or
  // move_text, onto `text`, a copy of that text: each span keeps its offsets. The pool makes no
  // compact node after it until the next start_text (makes_nodes_in_text() says so).
  void move_text(const char* text) noexcept {
    if constexpr (chunked) {
      text_ = text;
      write_headers();
    } else {
      static_cast<void>(text);
    }
  }

  // The text of the last start_text or move_text (null before any), which the spans of the
  // compact nodes the pool holds lie in.
  [[nodiscard]] const char* text() const noexcept { return text_; }
  // Whether compact nodes made now would lie in text(): since the last start_text, the pool has
  // not moved its spans (or moved them to an address with the same low 32 bits, which counts
  // alike). Always so for classic nodes.
  [[nodiscard]] bool makes_nodes_in_text() const noexcept {
    return !chunked || origin_ == detail::low_bits(text_);
  }

  // Pushes one node onto the free list, without looking at its children or siblings.
  PEG_ALWAYS_INLINE void free_node(Node* node) noexcept { free_linked(node, node); }

  // As free_node, for the node that `link` designates, `node`.
  PEG_ALWAYS_INLINE void free_linked(link_of<Node> link, Node* node) noexcept {
    node->next = free_list_;
    free_list_ = link;
    node->child = nullptr;
    ++free_count_;
    if constexpr (free_list_in_bound) {
      block_end_ = next_slot_;
    }
  }

  // Frees `first`, the siblings after it and all their descendants, in post-order: a node's
  // subtree before the node, siblings first to last. Recurses on `child` only, so the depth of
  // the recursion is the depth of the tree. The caller clears the link that held `first`.
  void release_chain(link_of<Node> first) noexcept {
    link_of<Node> link = first;
    while (link != nullptr) {
      Node* const node = link;
      release_chain(node->child);
      const link_of<Node> next = node->next;
      free_linked(link, node);
      link = next;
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
    if constexpr (free_list_in_bound) {
      block_end_ = slots_end_;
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
    slots_end_ = nullptr;
    chunk_start_ = nullptr;
    next_chunk_ = nullptr;
    nodes_to_carve_ = 0;
    next_link_ = 0;
    next_block_nodes_ = sizes_.first();
  }

  [[nodiscard]] std::int32_t allocated_count() const noexcept {
    return allocated_count_ + static_cast<std::int32_t>((next_slot_ - chunk_start_) /
                                                        static_cast<std::ptrdiff_t>(sizeof(Node)));
  }
  [[nodiscard]] std::int32_t free_count() const noexcept { return free_count_; }

  // The bytes the pool's blocks may take, with whatever else is charged to the same budget (a
  // trace's storage), and those they take. A block is charged whole, header and spare storage
  // included, before it is allocated, and refunded when it is given back.
  [[nodiscard]] detail::byte_budget& budget() noexcept { return budget_; }
  [[nodiscard]] const detail::byte_budget& budget() const noexcept { return budget_; }

 private:
  // Compact nodes live in numbered chunks (see peg/compact_node.hpp): a block is one or more
  // chunks, aligned to the chunk size, each behind a header that holds the pool's text; the
  // header of the block's first chunk holds the block's link and size. Classic nodes fill their
  // block from behind its header.
  static constexpr bool chunked = std::is_same_v<Node, compact_node>;
  struct block_header {
    void* previous_block;
    std::size_t block_nodes;
  };
  using header_type = std::conditional_t<chunked, detail::compact_chunk_header, block_header>;
  static_assert(sizeof(block_header) % alignof(Node) == 0);
  static constexpr std::size_t chunk_nodes =
      chunked ? detail::compact_chunk_nodes : std::numeric_limits<std::size_t>::max();

  // Whether acquiring a new node tests one bound instead of two, the free list and the end of the
  // chunk: while the free list holds a node, block_end_ is next_slot_, so that the test of the
  // chunk's end sends acquire to the free list. Freeing a node costs a store more, so it is the
  // compact pool's, whose large trees are built mostly from new nodes; the classic pool of the
  // backtracking expression builders tests the free list first.
  static constexpr bool free_list_in_bound = chunked;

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

  // The body of acquire_node and acquire_node_at: with Linked, the node's link is stored at `at`.
  template <bool Linked>
  PEG_ALWAYS_INLINE Node* acquire(link_of<Node>* at, rule_id id, const char* begin,
                                  const char* end) {
    if constexpr (!free_list_in_bound) {
      if (free_list_ != nullptr) {
        const link_of<Node> link = free_list_;
        Node* const node = link;
        free_list_ = node->next;
        node->next = nullptr;
        --free_count_;
        node->~Node();
        Node* const made = make(node, id, begin, end);
        if constexpr (Linked) {
          *at = made;
        }
        return made;
      }
    }
    if (next_slot_ == block_end_) {
      if constexpr (free_list_in_bound) {
        if (free_list_ != nullptr) {
          return reuse<Linked>(at, id, begin, end);
        }
      }
      add_block();
    }
    void* const slot = next_slot_;
    prefetch_ahead();
    next_slot_ += sizeof(Node);
    if constexpr (chunked) {
      if constexpr (Linked) {
        *at = compact_link::of_value(next_link_);
      }
      next_link_ += sizeof(Node) / detail::compact_offset_unit;
    }
    Node* const node = make(slot, id, begin, end);
    if constexpr (Linked && !chunked) {
      *at = node;
    }
    return node;
  }

  // The head of the free list, made a node of the given values, for the pool whose bound sends
  // acquire here (free_list_in_bound). The classic pool takes the same steps inline, ahead of
  // its test of the block's end.
  template <bool Linked>
  PEG_ALWAYS_INLINE Node* reuse(link_of<Node>* at, rule_id id, const char* begin, const char* end) {
    const link_of<Node> link = free_list_;
    Node* const node = link;
    free_list_ = node->next;
    if (free_list_ == nullptr) {
      block_end_ = slots_end_;
    }
    node->next = nullptr;
    --free_count_;
    node->~Node();
    if constexpr (Linked) {
      *at = link;
    }
    return make(node, id, begin, end);
  }

  // A node of the given values in the storage at `slot`; a compact node's span counts from the
  // pool's text.
  PEG_ALWAYS_INLINE Node* make(void* slot, rule_id id, const char* begin,
                               const char* end) const noexcept {
    if constexpr (chunked) {
#if PEG_CHECKED
      PEG_FATAL_CHECK(makes_nodes_in_text() && text_ <= begin &&
                      static_cast<std::size_t>(begin - text_) <= compact_node::max_length);
#endif
      return ::new (slot) Node(id, detail::low_bits(begin), compact_node::span_length(begin, end));
    } else {
      return ::new (slot) Node(id, begin, end);
    }
  }

  // Writes the pool's text into the header of every chunk it holds.
  void write_headers() noexcept {
    for (header_type* block = blocks_; block != nullptr;
         block = static_cast<header_type*>(block->previous_block)) {
      auto* const first = reinterpret_cast<std::byte*>(block);
      for (std::size_t i = 0; i < chunks_of(block->block_nodes); ++i) {
        auto* const header =
            reinterpret_cast<header_type*>(first + i * detail::compact_chunk_bytes);
        header->text = text_;
        header->origin = origin_;
      }
    }
  }

  // The chunks of a block of `nodes` nodes (1 for classic nodes).
  static constexpr std::size_t chunks_of(std::size_t nodes) noexcept {
    if constexpr (chunked) {
      return (nodes + chunk_nodes - 1) / chunk_nodes;
    } else {
      return 1;
    }
  }

  static constexpr std::size_t block_bytes(std::size_t nodes) noexcept {
    if constexpr (chunked) {
      const std::size_t full = chunks_of(nodes) - 1;
      return full * detail::compact_chunk_bytes + detail::compact_header_bytes +
             (nodes - full * chunk_nodes) * sizeof(Node) + prefetch_distance;
    } else {
      return sizeof(block_header) + nodes * sizeof(Node) + prefetch_distance;
    }
  }

  // The first slot of the chunk at `chunk`, and the end of its slots when `nodes` nodes of the
  // block are still to be carved from it and the chunks behind it.
  void enter_chunk(std::byte* chunk, std::size_t nodes) noexcept {
    allocated_count_ += static_cast<std::int32_t>((next_slot_ - chunk_start_) /
                                                  static_cast<std::ptrdiff_t>(sizeof(Node)));
    const std::size_t header = chunked ? detail::compact_header_bytes : sizeof(block_header);
    next_slot_ = chunk + header;
    chunk_start_ = next_slot_;
    const std::size_t here = nodes < chunk_nodes ? nodes : chunk_nodes;
    block_end_ = next_slot_ + here * sizeof(Node);
    slots_end_ = block_end_;
    if constexpr (chunked) {
      next_chunk_ = chunk + detail::compact_chunk_bytes;
      nodes_to_carve_ = nodes - here;
      next_link_ = detail::compact_chunk_table::link_of(next_slot_);
      auto* const header = reinterpret_cast<header_type*>(chunk);
      header->text = text_;
      header->origin = origin_;
    }
  }

  // Once per block (and per chunk of compact nodes): kept out of acquire_node, which is inlined
  // into every rule that makes a node.
  PEG_NEVER_INLINE void add_block() {
    if constexpr (chunked) {
      if (nodes_to_carve_ != 0) {
        enter_chunk(next_chunk_, nodes_to_carve_);
        return;
      }
    }
    const std::size_t nodes = next_block_nodes_;
    const std::size_t bytes = block_bytes(nodes);
    budget_.charge(bytes);
    void* storage = detail::basic_node_block_cache<Node>::of_this_thread().take(nodes, bytes);
    try {
      if (storage == nullptr) {
        storage = detail::basic_node_block_cache<Node>::allocate(bytes);
      }
      if constexpr (chunked) {
        detail::compact_chunk_table::reserve_returns(chunks_of(nodes));
        detail::compact_chunk_table::number_chunks(static_cast<std::byte*>(storage),
                                                   chunks_of(nodes));
      }
    } catch (...) {
      if (storage != nullptr) {
        detail::basic_node_block_cache<Node>::of_this_thread().give_back(storage, nodes, bytes);
      }
      budget_.refund(bytes);
      throw;
    }
    block_bytes_ += bytes;
    auto* const header = static_cast<header_type*>(storage);
    header->previous_block = blocks_;
    header->block_nodes = nodes;
    blocks_ = header;
    enter_chunk(static_cast<std::byte*>(storage), nodes);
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
      header_type* const block = blocks_;
      blocks_ = static_cast<header_type*>(block->previous_block);
      const std::size_t nodes = block->block_nodes;
      if constexpr (chunked) {
        detail::compact_chunk_table::release_chunks(reinterpret_cast<std::byte*>(block),
                                                    chunks_of(nodes));
      }
      cache.give_back(block, nodes, block_bytes(nodes));
    }
    budget_.refund(block_bytes_);
    block_bytes_ = 0;
  }

  link_of<Node> free_list_ = nullptr;
  // allocated_count() less the nodes carved from the current chunk, which are not counted one by
  // one: the slots from chunk_start_ to next_slot_ are.
  std::int32_t allocated_count_ = 0;
  std::int32_t free_count_ = 0;

  std::byte* next_slot_ = nullptr;  // the next unused slot of the newest block
  // The bound that acquire tests: slots_end_, or with free_list_in_bound next_slot_ while the free
  // list holds a node.
  std::byte* block_end_ = nullptr;
  std::byte* slots_end_ = nullptr;    // the end of the slots of the newest block's current chunk
  std::byte* chunk_start_ = nullptr;  // the first slot of its current chunk
  // Compact nodes: the newest block's next chunk, and the nodes still to be carved from it and
  // the chunks behind it.
  std::byte* next_chunk_ = nullptr;
  std::size_t nodes_to_carve_ = 0;
  std::uint32_t next_link_ = 0;    // the link of the slot at next_slot_
  header_type* blocks_ = nullptr;  // newest block first
  std::size_t next_block_nodes_ = block_sizes{}.first();
  block_sizes sizes_{};
  std::size_t block_bytes_ = 0;  // the bytes of the pool's blocks, charged to the budget
  // Compact nodes: the text their spans lie in, and the low bits of the address their starts
  // count from.
  const char* text_ = nullptr;
  std::uint32_t origin_ = 0;
  detail::byte_budget budget_;
};

// The pool of the classic node, and that of the compact one.
using node_pool = basic_node_pool<tree_node>;
using compact_node_pool = basic_node_pool<compact_node>;

}  // namespace peg
