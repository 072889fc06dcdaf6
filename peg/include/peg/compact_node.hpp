#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "peg/config.hpp"
#include "peg/fatal_check.hpp"
#include "peg/tree_node.hpp"

namespace peg {

class compact_node;

namespace detail {

// The storage of compact nodes comes in chunks of compact_chunk_bytes, each aligned to its size
// and holding compact_chunk_nodes nodes behind a header. A chunk is given a number, unique in the
// process while the chunk holds nodes, and the process's chunk table maps the number to the
// chunk's address. A link to a node is then 32 bits: the chunk's number and the node's offset in
// its chunk in units of 4 bytes, a node's alignment. The node's own link, and the text its span
// lies in, are found from its address alone: the chunk is the address rounded down to the chunk
// size, and its header holds the number and the text's start.
inline constexpr std::size_t compact_chunk_bytes = std::size_t{1} << 16;
inline constexpr std::size_t compact_offset_unit = 4;
inline constexpr unsigned compact_offset_bits = 14;  // compact_chunk_bytes / compact_offset_unit
inline constexpr std::uint32_t compact_offset_mask = (std::uint32_t{1} << compact_offset_bits) - 1;
// Chunk numbers run from 1 (a link of 0 is null) to compact_chunk_limit - 1: at most 16 GiB of
// compact nodes, about 850 million, are in use in a process at once.
inline constexpr std::uint32_t compact_chunk_limit = std::uint32_t{1} << (32 - compact_offset_bits);

// The start of a chunk: its number and the text that the spans of its nodes lie in, as its start
// and the low 32 bits of the address its nodes' starts count from (see compact_node). In the
// first chunk of a pool's block it also holds the block's link in the pool's list of blocks and
// its size. The nodes follow it.
struct compact_chunk_header {
  void* previous_block;
  std::size_t block_nodes;
  const char* text;
  std::uint32_t number;
  std::uint32_t origin;
};

// The low 32 bits of an address, which a compact node keeps of its span's begin.
[[nodiscard]] inline std::uint32_t low_bits(const char* at) noexcept {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at));
}

// The header of the chunk that holds the node at `node`.
[[nodiscard]] inline const compact_chunk_header* chunk_header_of(const void* node) noexcept {
  const std::uintptr_t chunk =
      reinterpret_cast<std::uintptr_t>(node) & ~std::uintptr_t{compact_chunk_bytes - 1};
  // The chunk's header is its first bytes.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<const compact_chunk_header*>(chunk);
}

// The chunk table: by chunk number, the chunk's address; 0 for a number not given (number 0
// among them, so that a null link decodes to a null pointer without a test). A number is given
// and taken back under the lock; a table entry is read without it, by a thread that holds a link
// into the chunk and so came to know the chunk after it was numbered.
class compact_chunk_table {
 public:
  // The address of the node that `link` designates, or null for the null link.
  [[nodiscard]] static compact_node* node_at(std::uint32_t link) noexcept {
    const std::uintptr_t chunk = chunk_addresses[link >> compact_offset_bits];
    // The table holds addresses of chunks that hold nodes.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<compact_node*>(chunk + std::uintptr_t{link & compact_offset_mask} *
                                                       compact_offset_unit);
  }

  // The link that designates the node stored at `node`, which lies in a numbered chunk.
  [[nodiscard]] static std::uint32_t link_of(const void* node) noexcept {
    const compact_chunk_header* const header = chunk_header_of(node);
    return (header->number << compact_offset_bits) |
           static_cast<std::uint32_t>(
               (reinterpret_cast<std::uintptr_t>(node) - reinterpret_cast<std::uintptr_t>(header)) /
               compact_offset_unit);
  }

  // Numbers the `count` chunks that start at `first`, one behind the other, and writes each
  // number into its chunk's header. Throws std::bad_alloc when the table has too few numbers
  // left; nothing is numbered then.
  static void number_chunks(std::byte* first, std::size_t count) {
    const std::lock_guard<std::mutex> lock(state().mutex);
    numbers& s = state();
    if (count > s.returned.size() + (compact_chunk_limit - s.next)) {
      throw std::bad_alloc();
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t number = 0;
      if (!s.returned.empty()) {
        number = s.returned.back();
        s.returned.pop_back();
      } else {
        number = s.next++;
      }
      std::byte* const chunk = first + i * compact_chunk_bytes;
      reinterpret_cast<compact_chunk_header*>(chunk)->number = number;
      chunk_addresses[number] = reinterpret_cast<std::uintptr_t>(chunk);
    }
  }

  // Takes back the numbers of the `count` chunks that start at `first`. Never throws: the list
  // of returned numbers has its room reserved when the numbers are given.
  static void release_chunks(std::byte* first, std::size_t count) noexcept {
    const std::lock_guard<std::mutex> lock(state().mutex);
    numbers& s = state();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t number =
          reinterpret_cast<const compact_chunk_header*>(first + i * compact_chunk_bytes)->number;
      chunk_addresses[number] = 0;
      s.returned.push_back(number);
    }
  }

  // Reserves room for every number in the list of returned ones, so that release_chunks never
  // allocates; called before the numbers are given.
  static void reserve_returns(std::size_t count) {
    const std::lock_guard<std::mutex> lock(state().mutex);
    numbers& s = state();
    const std::size_t given = (s.next - 1) - s.returned.size();
    if (s.returned.capacity() < given + count) {
      s.returned.reserve(std::max(given + count, 2 * s.returned.capacity()));
    }
  }

 private:
  struct numbers {
    std::mutex mutex;
    std::uint32_t next = 1;
    std::vector<std::uint32_t> returned;
  };
  // Never destroyed, so that a pool that ends after the program's other statics (a context that
  // is itself static) still gives its numbers back.
  static numbers& state() {
    static auto* const s = new numbers;  // NOLINT(cppcoreguidelines-owning-memory)
    return *s;
  }

  // Zero-initialised and demand-paged: only the pages of numbers in use are ever resident.
  static inline std::uintptr_t chunk_addresses[compact_chunk_limit] = {};
};

}  // namespace detail

// A link of a compact tree (a node's `next` or `child`, a tree's root): 32 bits that designate a
// node of a pool of compact nodes, or null. It reads and assigns as a compact_node* does, and a
// copy designates the same node wherever it is stored. Only nodes that a pool made can be linked.
class compact_link {
 public:
  compact_link() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a link is written as a pointer
  compact_link(std::nullptr_t /*null*/) noexcept {}
  // NOLINTNEXTLINE(google-explicit-constructor): a link is written as a pointer
  compact_link(const compact_node* node) noexcept : value_(encode(node)) {}

  compact_link& operator=(std::nullptr_t /*null*/) noexcept {
    value_ = 0;
    return *this;
  }
  compact_link& operator=(const compact_node* node) noexcept {
    value_ = encode(node);
    return *this;
  }

  // NOLINTNEXTLINE(google-explicit-constructor): a link reads as a pointer
  [[nodiscard]] operator compact_node*() const noexcept {
    return detail::compact_chunk_table::node_at(value_);
  }
  [[nodiscard]] compact_node* operator->() const noexcept {
    return detail::compact_chunk_table::node_at(value_);
  }
  [[nodiscard]] compact_node& operator*() const noexcept {
    return *detail::compact_chunk_table::node_at(value_);
  }

  friend bool operator==(compact_link link, std::nullptr_t /*null*/) noexcept {
    return link.value_ == 0;
  }

  // The link's 32 bits; 0 for null.
  [[nodiscard]] std::uint32_t value() const noexcept { return value_; }
  // The link of the given 32 bits, which the pool knows of the nodes it carves.
  [[nodiscard]] static compact_link of_value(std::uint32_t value) noexcept {
    compact_link link;
    link.value_ = value;
    return link;
  }

 private:
  static std::uint32_t encode(const compact_node* node) noexcept {
    return node == nullptr ? 0 : detail::compact_chunk_table::link_of(node);
  }

  std::uint32_t value_ = 0;
};

// A node of 20 bytes for trees that are large: no table pointer (nothing is virtual), the span
// kept as a 32-bit start and a 32-bit length, and the links 32 bits each (peg::compact_link):
//
//   offset  0  start   std::uint32_t (4): the low 32 bits of the begin's address
//   offset  4  id      rule_id (4)
//   offset  8  length  std::uint32_t (4): end = begin + length
//   offset 12  next    compact_link (4)
//   offset 16  child   compact_link (4)
//
// Against the classic tree_node's 48 bytes, less than half the memory: a dense array of one-byte
// elements has a node per two bytes of text, so the node's size is most of a large tree's memory.
// The links cost a table lookup to follow and a read of the chunk's header to set. The begin is
// found from the text the pool builds over, which the header of the node's chunk holds
// (peg::basic_node_pool::start_text): begin = text + (start - origin) mod 2^32, `origin` being
// the low bits of the text's start when the node was made, so that making a node costs no
// subtraction and a text that moves (from a copy onto the caller's) keeps its spans. begin() and
// end() cost a read of the header, which a tree's nodes share by thousands. A span lies in the
// text and is at most max_length bytes: peg::parse refuses a longer text in a context of compact
// nodes (std::length_error) before it reads a byte, and the checked build checks every span that a
// node is given. Only a pool makes compact nodes, in its chunks: a node elsewhere has no text to
// count from. Everything else is as for tree_node: the node owns nothing, its links designate nodes
// of the same pool, and the pool makes and destroys it.
class compact_node final {
 public:
  using link = compact_link;

  static constexpr std::size_t max_length = std::numeric_limits<std::uint32_t>::max();

  // A node whose span begins at the address of low bits `first` and is `size` bytes long.
  compact_node(rule_id kind, std::uint32_t first, std::uint32_t size) noexcept
      : start(first), id(kind), length(size) {}
  compact_node(const compact_node&) = delete;
  compact_node& operator=(const compact_node&) = delete;
  compact_node(compact_node&&) = delete;
  compact_node& operator=(compact_node&&) = delete;
  ~compact_node() = default;

  [[nodiscard]] const char* begin() const noexcept {
    const detail::compact_chunk_header* const header = detail::chunk_header_of(this);
    return header->text + static_cast<std::uint32_t>(start - header->origin);
  }
  [[nodiscard]] const char* end() const noexcept { return begin() + length; }

  // The length of [first, last), which must be at most max_length.
  [[nodiscard]] static std::uint32_t span_length(const char* first, const char* last) noexcept {
#if PEG_CHECKED
    PEG_FATAL_CHECK(first <= last && static_cast<std::size_t>(last - first) <= max_length);
#endif
    return static_cast<std::uint32_t>(last - first);
  }

  std::uint32_t start;  // the low bits of the span's begin
  rule_id id;
  std::uint32_t length;
  compact_link next;   // next sibling; links the free list while the node is free
  compact_link child;  // first child; always null while the node is free
};

static_assert(sizeof(compact_node) == 20 && std::is_trivially_destructible_v<compact_node>);
static_assert(alignof(compact_node) == detail::compact_offset_unit &&
              detail::compact_chunk_bytes / detail::compact_offset_unit ==
                  std::size_t{1} << detail::compact_offset_bits);

namespace detail {
// The room of a chunk's header, ahead of its first node, and the nodes that follow it: with
// 64-bit pointers 32 bytes and 3275 nodes of 20 bytes, with 4 bytes to spare at the chunk's end.
inline constexpr std::size_t compact_header_bytes =
    (sizeof(compact_chunk_header) + alignof(compact_node) - 1) / alignof(compact_node) *
    alignof(compact_node);
inline constexpr std::size_t compact_chunk_nodes =
    (compact_chunk_bytes - compact_header_bytes) / sizeof(compact_node);
}  // namespace detail

[[nodiscard]] inline const char* node_begin(const compact_node& node) noexcept {
  return node.begin();
}
[[nodiscard]] inline const char* node_end(const compact_node& node) noexcept {
  return node.end();
}
inline void set_node_end(compact_node& node, const char* end) noexcept {
  node.length = compact_node::span_length(node.begin(), end);
}
// Sets the end of a node made while its pool makes nodes in its text (as a node rule's scope
// knows): its start is then the low 32 bits of its begin, and a span is shorter than 2^32 bytes,
// so its length is the difference of the low bits of its end and its start. Neither the chunk's
// header nor the begin is read: a begin held across a rule's body would take a register from the
// body's matchers.
inline void set_node_end(compact_node& node, const char* end, detail::made_in_text) noexcept {
#if PEG_CHECKED
  PEG_FATAL_CHECK(node.start == detail::low_bits(node.begin()));
  set_node_end(node, end);
#else
  node.length = detail::low_bits(end) - node.start;
#endif
}
// Both nodes are of one pool, whose spans count from one text.
inline void copy_span(compact_node& node, const compact_node& from) noexcept {
  node.start = from.start;
  node.length = from.length;
}

// The longest span a node type holds: a limit for compact_node, none for tree_node.
template <class Node>
inline constexpr std::size_t max_span = std::numeric_limits<std::size_t>::max();
template <>
inline constexpr std::size_t max_span<compact_node> = compact_node::max_length;

}  // namespace peg
