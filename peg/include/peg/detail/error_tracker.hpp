#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"

namespace peg::detail {

// Writes how an error report names a terminal or a look-ahead (peg/detail/spelling.hpp defines
// it, for every terminal of the runtime). Its address stands for the item in an expected set.
template <class T>
void spell_item(std::string& out);
using item_speller = void (*)(std::string&);

// The recording half of peg::error_context: the furthest position at which a terminal could not
// read on, and the items that failed there, in the order they first did. Look-aheads make it
// quiet while their operand runs (peg/error_report.hpp says why).
class error_tracker {
 public:
  // The set holds at most this many items; more at one position are dropped, a grammar's choice
  // at one byte rarely offers half as many.
  static constexpr std::size_t max_expected = 32;

  PEG_ALWAYS_INLINE void note(cursor at, item_speller item) noexcept {
    if (at < furthest_ || quiet_ != 0) {
      return;
    }
    note_at_front(at, item);
  }

  void start(cursor text) noexcept {
    furthest_ = text;
    expected_count_ = 0;
    quiet_ = 0;
  }

  [[nodiscard]] cursor furthest() const noexcept { return furthest_; }
  [[nodiscard]] const item_speller* expected_begin() const noexcept { return expected_.data(); }
  [[nodiscard]] const item_speller* expected_end() const noexcept {
    return expected_.data() + expected_count_;
  }

  void enter_look_ahead() noexcept { ++quiet_; }
  void leave_look_ahead() noexcept { --quiet_; }

 private:
  PEG_NEVER_INLINE void note_at_front(cursor at, item_speller item) noexcept {
    if (at > furthest_) {
      furthest_ = at;
      expected_count_ = 0;
    }
    for (std::size_t i = 0; i < expected_count_; ++i) {
      if (expected_[i] == item) {
        return;
      }
    }
    if (expected_count_ < max_expected) {
      expected_[expected_count_++] = item;
    }
  }

  cursor furthest_ = nullptr;
  std::array<item_speller, max_expected> expected_{};
  std::size_t expected_count_ = 0;
  int quiet_ = 0;
};

// A context that tracks errors (peg::error_context). The terminals and look-aheads test this with
// `if constexpr` and run the variants below; every other context compiles as it did without.
template <class Context>
concept tracks_errors = std::derived_from<Context, error_tracker> && requires {
  typename Context::base_context;
};

// How far a terminal reads, for the position of its failure: a class of one byte fails at its
// start; a run fails at its start or, when it matched, stops at the first byte it could not take,
// which counts as a failure there; a literal fails after the prefix it matched.
enum class reach { one_byte, run, literal };

// Runs the terminal T on the context that the error context extends, and notes its failure.
template <class T, reach Reach, class Context>
PEG_ALWAYS_INLINE inline bool track_terminal(cursor& at, Context& context) noexcept {
  error_tracker& tracker = context;
  typename Context::base_context& base = context;
  const cursor start = at;
  const bool matched = T::match(at, base);
  if constexpr (Reach == reach::run) {
    tracker.note(matched ? at : start, &spell_item<T>);
  } else if constexpr (Reach == reach::literal) {
    if (!matched) {
      tracker.note(start + T::matched_prefix(start), &spell_item<T>);
    }
  } else {
    if (!matched) {
      tracker.note(start, &spell_item<T>);
    }
  }
  return matched;
}

// A look-ahead, peg::at (Negated false) or peg::not_at: its operand runs with the tracker quiet,
// and when the look-ahead fails, it is itself the item expected at its position.
template <class E, class Item, bool Negated, class Context>
inline bool track_look_ahead(cursor at, Context& context) {
  error_tracker& tracker = context;
  cursor probe = at;
  tracker.enter_look_ahead();
  const bool matched = E::match(probe, context);
  tracker.leave_look_ahead();
  if (matched == Negated) {
    tracker.note(at, &spell_item<Item>);
    return false;
  }
  return true;
}

}  // namespace peg::detail
