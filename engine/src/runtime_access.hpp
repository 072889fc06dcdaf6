#pragma once

// Everything the engine takes from the runtime's internals, in one place: the tree context's
// insertion point and pool, the depth count, the trace recorder and the error reports' spelling
// and line counting. The engine does to a tree context exactly what the runtime's node rules,
// leaf rules, attempts and peg::parse do, through these calls alone.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "peg/cursor.hpp"
#include "peg/depth.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/error_report.hpp"
#include "peg/memory_budget.hpp"
#include "peg/step_budget.hpp"
#include "peg/trace.hpp"
#include "peg/tree_context.hpp"

namespace peg_trees::engine::runtime {

using peg::cursor;

inline peg::compact_link*& tail(peg::compact_tree_context& context) noexcept {
  return peg::detail::tree_access::tail(context);
}
inline peg::compact_link* root_link(peg::compact_tree_context& context) noexcept {
  return peg::detail::tree_access::root_link(context);
}
// Makes `text` what the spans of the context's nodes count from, as peg::parse does when its
// outermost parse begins; nothing for a context that builds no tree.
template <class Context>
inline void start_text(Context& context, cursor text) {
  if constexpr (peg::tree_building<Context>) {
    peg::detail::tree_access::start_text(context, text);
  } else {
    static_cast<void>(context);
    static_cast<void>(text);
  }
}
// A node from the pool (the free list's head, or a new one), linked at `link`.
inline peg::compact_node* acquire_at(peg::compact_tree_context& context, peg::compact_link* link,
                                     peg::rule_id id, cursor at) {
  return peg::detail::tree_access::pool(context).acquire_node_at(link, id, at, at);
}
inline void free_node(peg::compact_tree_context& context, peg::compact_node* node) noexcept {
  peg::detail::tree_access::pool(context).free_node(node);
}
inline void add_leaf(peg::compact_tree_context& context, peg::rule_id id, cursor begin,
                     cursor end) {
  peg::detail::tree_access::add_leaf(context, id, begin, end);
}
inline void collapse(peg::compact_tree_context& context, peg::compact_node* node) noexcept {
  peg::detail::tree_access::collapse(context, node);
}
inline void discard_from(peg::compact_tree_context& context, peg::compact_link* link) noexcept {
  peg::detail::tree_access::discard_from(context, link);
}

// A node rule's shapes other than keep, after its node's end is set: each moves the insertion
// point behind what is left of the node.
inline void splice(peg::compact_tree_context& context, peg::compact_link* link) noexcept {
  peg::detail::tree_access::splice(context, link);
}
inline void drop_if_empty(peg::compact_tree_context& context, peg::compact_link* link) noexcept {
  peg::detail::tree_access::drop_if_empty(context, link);
}
inline peg::detail::byte_budget& memory(peg::compact_tree_context& context) noexcept {
  return peg::detail::tree_access::pool(context).budget();
}

inline bool open_steps(peg::step_budget& budget, cursor at) noexcept {
  return peg::detail::step_access::open(budget, at);
}
inline void close_steps(peg::step_budget& budget) noexcept {
  peg::detail::step_access::close(budget);
}
inline bool take_step(peg::step_budget& budget, cursor at) noexcept {
  return peg::detail::step_access::take(budget, at);
}

inline bool open_depth(peg::depth_limit& depth, cursor at) noexcept {
  return peg::detail::depth_access::open(depth, at);
}
inline void close_depth(peg::depth_limit& depth) noexcept {
  peg::detail::depth_access::close(depth);
}
inline bool enter_level(peg::depth_limit& depth, cursor at) noexcept {
  return peg::detail::depth_access::enter(depth, at);
}
inline void leave_level(peg::depth_limit& depth) noexcept {
  peg::detail::depth_access::leave(depth);
}

// Opens the depth count of a parse of `text` and, when the parse is the context's outermost,
// starts the context's spans at the text; returns whether it is the outermost. If starting the
// text throws, the depth count is closed again.
template <class Context>
inline bool open_text(Context& context, cursor text) {
  const bool outermost = open_depth(context, text);
  if (outermost) {
    try {
      start_text(context, text);
    } catch (...) {
      close_depth(context);
      throw;
    }
  }
  return outermost;
}

using recorder = peg::detail::trace_recorder;

inline void spell_class_of(std::string& out, const auto& contains) {
  peg::detail::spell_class(out, contains);
}
inline void spell_byte(std::string& out, unsigned char c, const char* escaped) {
  peg::detail::spell_byte(out, c, escaped);
}

inline std::pair<std::size_t, std::size_t> line_and_column(std::string_view text,
                                                           std::size_t offset) {
  return peg::detail::line_and_column(text, offset);
}

}  // namespace peg_trees::engine::runtime
