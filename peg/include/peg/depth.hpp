#pragma once

#include <concepts>
#include <cstddef>
#include <limits>

#include "peg/cursor.hpp"

namespace peg {

namespace detail {
struct depth_access;
}  // namespace detail

// The recursion depth of a parse. A context that derives from it (every tree context does) has
// each peg::outlined count one level on entry: once `limit()` levels are open, the next one
// fails without a call, the parse fails cleanly, and the context records where. That keeps the
// stack bounded on any input, however deep it nests or however a grammar recurses. peg::parse
// opens the count afresh; the limit holds for every parse of the context until it is changed.
class depth_limit {
 public:
  // The default bounds a parse's stack to this many levels of its grammar, each the frame of one
  // call of peg::outlined and what is inlined into it: a few hundred bytes for a grammar in the
  // guide's style, in optimised, unoptimised and sanitizer builds (the guide has the figures).
  static constexpr int default_limit = 1000;

  depth_limit() = default;
  explicit depth_limit(int levels) noexcept : limit_(levels_for(levels)), levels_left_(limit_) {}

  // The deepest recursion allowed, in calls of peg::outlined that are open at once (0 for a
  // negative limit).
  [[nodiscard]] int limit() const noexcept { return limit_; }
  void set_limit(int levels) noexcept {
    limit_ = levels_for(levels);
    levels_left_ = limit_;
  }

  // Whether the last parse failed because it would have recursed past the limit, and at which
  // offset of the text (counted from where peg::parse began) it would have.
  [[nodiscard]] bool depth_exceeded() const noexcept { return exceeded_offset_ >= 0; }
  [[nodiscard]] std::ptrdiff_t depth_exceeded_offset() const noexcept { return exceeded_offset_; }

 private:
  friend struct detail::depth_access;

  // A negative limit is taken as 0, which allows no level either, so that the count, which
  // starts at the limit, cannot be taken past the smallest int by entering a level.
  static constexpr int levels_for(int limit) noexcept { return limit < 0 ? 0 : limit; }

  int limit_ = default_limit;
  int levels_left_ = default_limit;
  std::ptrdiff_t exceeded_offset_ = -1;
  cursor text_begin_ = nullptr;  // where the outermost peg::parse began; null outside of one
};

template <class Context>
concept counts_depth = std::derived_from<Context, depth_limit>;

namespace detail {

// The runtime's access to the count: peg::parse opens and closes it, peg::outlined moves it.
struct depth_access {
  // Opens the count for a parse from `at`; false when a parse of the context is already open,
  // which keeps its count.
  static bool open(depth_limit& depth, cursor at) noexcept {
    if (depth.text_begin_ != nullptr) {
      return false;
    }
    depth.text_begin_ = at;
    depth.levels_left_ = depth.limit_;
    depth.exceeded_offset_ = -1;
    return true;
  }
  static void close(depth_limit& depth) noexcept { depth.text_begin_ = nullptr; }

  [[nodiscard]] static cursor text_begin(const depth_limit& depth) noexcept {
    return depth.text_begin_;
  }

  // One level more; false, and the offset noted, when the limit is reached. The count is
  // decremented first and its sign tested, which compilers emit as one read-modify-write of
  // memory and a branch on its flags: the count is never 0 or less before a level that fits.
  static bool enter(depth_limit& depth, cursor at) noexcept {
    if (--depth.levels_left_ < 0) {
      exceeded(depth, at);
      return false;
    }
    return true;
  }
  static void leave(depth_limit& depth) noexcept { ++depth.levels_left_; }
  // Takes back a level given by leave() before a call that enters one of its own, so that the
  // call counts no level (peg::entry_call).
  static void take_back(depth_limit& depth) noexcept { --depth.levels_left_; }

 private:
  // Once the limit is reached the parse is over: the count drops so far that every further
  // level fails too, as the calls unwind, so that no alternative can make up for the refused
  // level, and peg::parse fails.
  static void exceeded(depth_limit& depth, cursor at) noexcept {
    depth.exceeded_offset_ = depth.text_begin_ != nullptr ? at - depth.text_begin_ : 0;
    depth.levels_left_ = std::numeric_limits<int>::min() / 2;
  }
};

}  // namespace detail

}  // namespace peg
