#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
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
// read on, and the items that failed there, in the order they first did. While a look-ahead's
// operand runs, the furthest position is set beyond the text so that nothing is noted
// (peg/error_report.hpp says why), and restored after.
class error_tracker {
 public:
  // Items noted at the furthest position are appended as they come, repeats and all, so that
  // noting costs a comparison and a store; when the room is full the repeats are dropped, and
  // beyond that, more items at one position than a grammar's choice at one byte ever offers.
  static constexpr std::size_t room = 64;

  PEG_ALWAYS_INLINE void note(cursor at, item_speller item) noexcept {
    if (at > furthest_) {
      // A new furthest position starts the set afresh: stores only, no count to read back.
      furthest_ = at;
      items_[0] = item;
      count_ = 1;
      return;
    }
    if (at == furthest_) {
      note_again(item);
    }
  }

  // Starts a pass over the text at `text` whose terminating NUL is at `text_end`.
  void start(cursor text, cursor text_end) noexcept {
    furthest_ = text;
    beyond_ = text_end + 1;
    count_ = 0;
  }

  [[nodiscard]] cursor furthest() const noexcept { return furthest_; }

  // The items noted at the furthest position, each once, in the order they first came.
  [[nodiscard]] std::span<const item_speller> expected() noexcept {
    drop_repeats();
    return {items_.data(), count_};
  }

  // Makes the tracker deaf until the matching resume, which it is given the result of this: no
  // terminal fails beyond the terminating NUL, so none is noted while the furthest position
  // lies there.
  [[nodiscard]] cursor suspend() noexcept {
    const cursor saved = furthest_;
    furthest_ = beyond_;
    return saved;
  }
  void resume(cursor saved) noexcept { furthest_ = saved; }

 private:
  PEG_ALWAYS_INLINE void note_again(item_speller item) noexcept {
    if (count_ == room) {
      drop_repeats();
      if (count_ == room) {
        return;
      }
    }
    items_[count_++] = item;
  }

  PEG_NEVER_INLINE void drop_repeats() noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      bool repeated = false;
      for (std::size_t j = 0; j < kept; ++j) {
        repeated = repeated || items_[j] == items_[i];
      }
      if (!repeated) {
        items_[kept++] = items_[i];
      }
    }
    count_ = kept;
  }

  cursor furthest_ = nullptr;
  cursor beyond_ = nullptr;  // one past the terminating NUL
  std::size_t count_ = 0;
  std::array<item_speller, room> items_{};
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
PEG_ALWAYS_INLINE inline bool track_look_ahead(cursor at, Context& context) {
  error_tracker& tracker = context;
  cursor probe = at;
  const cursor saved = tracker.suspend();
  const bool matched = E::match(probe, context);
  tracker.resume(saved);
  if (matched == Negated) {
    tracker.note(at, &spell_item<Item>);
    return false;
  }
  return true;
}

}  // namespace peg::detail
