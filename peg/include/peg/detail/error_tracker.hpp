#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "peg/cursor.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"

namespace peg::detail {

// How an error report names an item (peg::spell); its address stands for the item in an
// expected set.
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

// How far a terminal T read, for the position of its failure, given where it began, where it
// stopped and whether it matched: T's own `reach` where it declares one (a run counts as
// failing where it stopped, a literal after the prefix it matched), else a class of one byte's:
// a failure at its start, nothing when it matched. Null: nothing to note.
template <class T>
PEG_ALWAYS_INLINE inline cursor reach_of(cursor start, cursor end, bool matched) noexcept {
  if constexpr (requires { T::reach(start, end, matched); }) {
    return T::reach(start, end, matched);
  } else {
    return matched ? nullptr : start;
  }
}

// A look-ahead as an expected item: `&E` as E, `!E` as "not E".
template <class E, bool Negated>
void spell_look_ahead(std::string& out) {
  if constexpr (Negated) {
    out += "not ";
  }
  spell_item<E>(out);
}

// The observer of peg::error_context (peg/matcher.hpp describes the hooks): every terminal notes
// how far it read, and a look-ahead's operand runs with the tracker quiet, the look-ahead itself
// the item expected at its position when it fails.
struct error_observer {
  template <class T, class Context>
  PEG_ALWAYS_INLINE static bool terminal(cursor& at, Context& context) {
    error_tracker& tracker = context;
    const cursor start = at;
    const bool matched = T::match(at, context);
    const cursor reached = reach_of<T>(start, at, matched);
    if (reached != nullptr) {
      tracker.note(reached, &spell_item<T>);
    }
    return matched;
  }

  template <class E, attempt_role Role, class Context>
  requires(Role != attempt_role::absorbed) PEG_ALWAYS_INLINE
      static bool attempt(cursor& at, Context& context) {
    constexpr bool negated = Role == attempt_role::negative_look_ahead;
    error_tracker& tracker = context;
    cursor probe = at;
    const cursor saved = tracker.suspend();
    const bool matched = peg::match<E>(probe, context);
    tracker.resume(saved);
    if (matched == negated) {
      tracker.note(at, &spell_look_ahead<E, negated>);
      return false;
    }
    return true;
  }
};

}  // namespace peg::detail
