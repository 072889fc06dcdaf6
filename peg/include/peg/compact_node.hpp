#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "peg/config.hpp"
#include "peg/fatal_check.hpp"
#include "peg/tree_node.hpp"

namespace peg {

// A node of 32 bytes for trees that are large: no table pointer (nothing is virtual) and the end
// of the span kept as a 32-bit length beside the id, which would otherwise leave 4 bytes of
// padding before the first pointer:
//
//   offset  0  id      rule_id (4)
//   offset  4  length  std::uint32_t (4): end = begin + length
//   offset  8  next    compact_node* (8)
//   offset 16  child   compact_node* (8)
//   offset 24  begin   const char* (8)
//
// Two nodes share a 64-byte cache line, against one and a third of the classic tree_node's 48
// bytes. A span is at most max_length bytes: peg::parse refuses a longer text in a context of
// compact nodes (std::length_error) before it reads a byte, and the checked build checks every
// span that a node is given. Everything else is as for tree_node: the node owns nothing, its
// links point into the same pool, and the pool makes and destroys it.
class compact_node final {
 public:
  static constexpr std::size_t max_length = std::numeric_limits<std::uint32_t>::max();

  compact_node(rule_id kind, const char* first, const char* last) noexcept
      : id(kind), length(span_length(first, last)), begin(first) {}
  compact_node(const compact_node&) = delete;
  compact_node& operator=(const compact_node&) = delete;
  compact_node(compact_node&&) = delete;
  compact_node& operator=(compact_node&&) = delete;
  ~compact_node() = default;

  [[nodiscard]] const char* end() const noexcept { return begin + length; }

  // The length of [first, last), which must be at most max_length.
  [[nodiscard]] static std::uint32_t span_length(const char* first, const char* last) noexcept {
#if PEG_CHECKED
    PEG_FATAL_CHECK(static_cast<std::size_t>(last - first) <= max_length);
#endif
    return static_cast<std::uint32_t>(last - first);
  }

  rule_id id;
  std::uint32_t length;
  compact_node* next = nullptr;   // next sibling; links the free list while the node is free
  compact_node* child = nullptr;  // first child; always null while the node is free
  const char* begin;
};

static_assert(sizeof(compact_node) <= 32 && std::is_trivially_destructible_v<compact_node>);

[[nodiscard]] inline const char* node_begin(const compact_node& node) noexcept {
  return node.begin;
}
[[nodiscard]] inline const char* node_end(const compact_node& node) noexcept {
  return node.end();
}
inline void set_node_end(compact_node& node, const char* end) noexcept {
  node.length = compact_node::span_length(node.begin, end);
}
inline void copy_span(compact_node& node, const compact_node& from) noexcept {
  node.begin = from.begin;
  node.length = from.length;
}

// The longest span a node type holds: a limit for compact_node, none for tree_node.
template <class Node>
inline constexpr std::size_t max_span = std::numeric_limits<std::size_t>::max();
template <>
inline constexpr std::size_t max_span<compact_node> = compact_node::max_length;

}  // namespace peg
