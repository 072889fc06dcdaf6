#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include "peg/inlining.hpp"

namespace peg {

// Thrown, within a parse, when a tree would take more storage than its context's memory limit
// (tree_context::set_memory_limit). peg::parse catches it: the parse fails, and the context's
// memory_exceeded() says why. It is a std::bad_alloc, so that code that runs a rule without
// peg::parse sees it as memory running out.
class memory_limit_reached : public std::bad_alloc {
 public:
  [[nodiscard]] const char* what() const noexcept override {
    return "peg: the tree needs more memory than its limit";
  }
};

namespace detail {

// The bytes that one tree's storage may take, and those it takes: a pool's blocks and a trace
// recorder's containers are charged before they are allocated and refunded when they are freed.
class byte_budget {
 public:
  static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

  // Throws memory_limit_reached, and notes it, when `bytes` more would pass the limit.
  void charge(std::size_t bytes) {
    if (used_ > limit_ || bytes > limit_ - used_) {
      refused();
    }
    used_ += bytes;
  }
  void refund(std::size_t bytes) noexcept { used_ -= bytes; }

  [[nodiscard]] std::size_t limit() const noexcept { return limit_; }
  // A limit below what is used already grants nothing more.
  void set_limit(std::size_t bytes) noexcept { limit_ = bytes; }
  [[nodiscard]] std::size_t used() const noexcept { return used_; }

  [[nodiscard]] bool exceeded() const noexcept { return exceeded_; }
  void clear_exceeded() noexcept { exceeded_ = false; }

 private:
  [[noreturn]] PEG_NEVER_INLINE void refused() {
    exceeded_ = true;
    throw memory_limit_reached();
  }

  std::size_t limit_ = unlimited;
  std::size_t used_ = 0;
  bool exceeded_ = false;
};

}  // namespace detail

}  // namespace peg
