#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"

namespace peg {

namespace detail {
struct step_access;
}  // namespace detail

// The work of a parse, in steps: a context that derives from it (every tree context does) has
// each call of peg::outlined take one step. A grammar that backtracks without bound (one that
// tries a recursive prefix again in every alternative takes time exponential in the nesting)
// thus ends on any input: once the budget is spent the next call fails without being made, the
// parse fails cleanly, and the context records where.
//
// The budget grows with the text: a parse may take `base()` steps, and `per_byte()` more for
// every byte from where it began to the furthest offset at which it had spent what it had. So a
// grammar that makes at most `per_byte()` calls per byte on average parses any text within it,
// however long, and a text of n bytes never costs more than base() + per_byte() * n calls. The
// count is checked where it runs out, which keeps the offset off the path of every call.
// peg::parse opens the count afresh; the budget holds for every parse of the context until it is
// changed.
class step_budget {
 public:
  // A million steps (a few milliseconds), and 64 per byte: a grammar in the guide's style makes
  // a call per level of nesting, less than one per byte of text.
  static constexpr std::int64_t default_base = std::int64_t{1} << 20;
  static constexpr std::int64_t default_per_byte = 64;

  step_budget() = default;
  step_budget(std::int64_t base, std::int64_t per_byte) noexcept {
    set_step_budget(base, per_byte);
  }

  // Negative values are taken as 0, and values above 2^62 as 2^62, which no parse reaches. A
  // budget of (0, 0) allows no call.
  void set_step_budget(std::int64_t base, std::int64_t per_byte) noexcept {
    base_ = bounded(base);
    per_byte_ = bounded(per_byte);
  }
  // No bound on the work in practice: 2^62 steps.
  void set_unlimited_steps() noexcept { set_step_budget(unlimited, 0); }

  [[nodiscard]] std::int64_t step_base() const noexcept { return base_; }
  [[nodiscard]] std::int64_t steps_per_byte() const noexcept { return per_byte_; }

  // The steps that the last parse took (the calls it made, the refused one not counted).
  [[nodiscard]] std::int64_t steps_taken() const noexcept { return granted_ - left_; }

  // Whether the last parse failed because it would have taken more steps than its budget, and
  // at which offset of the text (counted from where peg::parse began) the refused call was.
  [[nodiscard]] bool steps_exceeded() const noexcept { return exceeded_offset_ >= 0; }
  [[nodiscard]] std::ptrdiff_t steps_exceeded_offset() const noexcept { return exceeded_offset_; }

 private:
  friend struct detail::step_access;

  static constexpr std::int64_t unlimited = std::int64_t{1} << 62;

  static constexpr std::int64_t bounded(std::int64_t steps) noexcept {
    return steps < 0 ? 0 : steps > unlimited ? unlimited : steps;
  }

  std::int64_t base_ = default_base;
  std::int64_t per_byte_ = default_per_byte;
  std::int64_t left_ = 0;     // the steps left of those granted
  std::int64_t granted_ = 0;  // the steps granted so far in this parse
  std::ptrdiff_t reach_ = 0;  // the offset up to which per-byte steps are granted
  std::ptrdiff_t exceeded_offset_ = -1;
  cursor text_begin_ = nullptr;  // where the outermost peg::parse began; null outside of one
};

template <class Context>
concept counts_steps = std::derived_from<Context, step_budget>;

namespace detail {

// The runtime's access to the count: peg::parse opens and closes it, peg::outlined takes steps.
struct step_access {
  // Opens the count for a parse from `at`; false when a parse of the context is already open,
  // which keeps its count.
  static bool open(step_budget& budget, cursor at) noexcept {
    if (budget.text_begin_ != nullptr) {
      return false;
    }
    budget.text_begin_ = at;
    budget.left_ = budget.base_;
    budget.granted_ = budget.base_;
    budget.reach_ = 0;
    budget.exceeded_offset_ = -1;
    return true;
  }
  static void close(step_budget& budget) noexcept { budget.text_begin_ = nullptr; }

  // One step, by a call at `at`; false, and the offset noted, when the budget is spent. The
  // count is decremented first and its sign tested, one read-modify-write and a branch.
  PEG_ALWAYS_INLINE static bool take(step_budget& budget, cursor at) noexcept {
    if (--budget.left_ < 0) {
      return grant(budget, at);
    }
    return true;
  }
  // Gives one step back before a call that takes one of its own, so that the call costs no step
  // (peg::entry_call): the count then never runs out in that call's take().
  PEG_ALWAYS_INLINE static void give_back(step_budget& budget) noexcept { ++budget.left_; }

 private:
  // The count ran out at `at`: the per-byte steps of the bytes up to `at` not granted yet are
  // granted, and when that is not enough the parse is over. Every further call then fails too,
  // as the calls unwind, so that no alternative can make up for the refused call, and
  // peg::parse fails.
  PEG_NEVER_INLINE static bool grant(step_budget& budget, cursor at) noexcept {
    ++budget.left_;  // the step is not taken unless it is granted
    if (budget.exceeded_offset_ >= 0) {
      return false;
    }
    const std::ptrdiff_t offset = budget.text_begin_ != nullptr ? at - budget.text_begin_ : 0;
    if (offset > budget.reach_ && budget.per_byte_ > 0) {
      const auto bytes = static_cast<std::int64_t>(offset - budget.reach_);
      const std::int64_t room = step_budget::unlimited - budget.granted_;
      const std::int64_t more = bytes > room / budget.per_byte_ ? room : bytes * budget.per_byte_;
      budget.granted_ += more;
      budget.left_ += more;
      budget.reach_ = offset;
    }
    if (budget.left_ > 0) {
      --budget.left_;
      return true;
    }
    // The count stays at 0, so every further call comes here and is refused.
    budget.exceeded_offset_ = offset;
    return false;
  }
};

}  // namespace detail

}  // namespace peg
