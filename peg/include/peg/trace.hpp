#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "peg/trace_context.hpp"  // IWYU pragma: export
#include "peg/trace_event.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_node.hpp"

namespace peg {

namespace detail {

// A type's name without its enclosing scopes: "item" for "my_grammar<...>::item".
inline std::string_view short_name(std::string_view name) noexcept {
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') {
      ++depth;
    } else if (name[i] == '>') {
      --depth;
    } else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      start = i + 2;
    }
  }
  return name.substr(start);
}

}  // namespace detail

// A node as the events describe it.
struct replayed_node {
  rule_id rule = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int32_t parent = no_node;
  std::int32_t previous = no_node;  // the sibling linked before it
  std::int32_t child = no_node;
  std::int32_t next = no_node;
  bool in_use = false;
};

// The tree and the pool that a trace's events make, one event at a time: every node made so far,
// the top-level chain, and the free list. `apply` checks each event against the state it finds
// and returns false, leaving the state as it was, when the event could not have happened there.
// It needs no more of the trace than the event at hand, so it replays a stream (a trace_sink's
// events, or a written trace read back by trace_reader) as well as a recorded build_trace.
class trace_replay {
 public:
  bool apply(const build_trace& trace, const trace_event& event) {
    return apply(event, event.step == trace_step::rollback ? trace.released_nodes(event)
                                                           : std::span<const std::int32_t>{});
  }

  // An event with the nodes that it releases, for a rollback (its released_first is not read).
  bool apply(const trace_event& event, std::span<const std::int32_t> released) {
    switch (event.step) {
      case trace_step::enter:
      case trace_step::match:
      case trace_step::fail:
      case trace_step::terminal_match:
      case trace_step::terminal_fail:
      case trace_step::rule_enter:
      case trace_step::rule_match:
      case trace_step::rule_fail:
        return true;
      case trace_step::acquire:
        return acquire(event);
      case trace_step::link:
        return link(event);
      case trace_step::keep:
        if (!in_use(event.node)) {
          return false;
        }
        at(event.node).end = event.end;
        return true;
      case trace_step::fold:
        return fold(event);
      case trace_step::rollback:
        return roll_back(released, event.node);
      case trace_step::splice:
        return splice(event.node);
      case trace_step::drop:
        return drop(event.node);
    }
    return false;
  }

  // Applies every event of the trace in turn; false at the first that does not apply.
  bool apply_all(const build_trace& trace) {
    for (const trace_event& event : trace.events()) {
      if (!apply(trace, event)) {
        return false;
      }
    }
    return true;
  }

  // As a trace_sink's object: a replay that follows a build as it happens.
  void take(const trace_event& event, std::span<const std::int32_t> released) {
    replayed_ = replayed_ && apply(event, released);
  }
  // Whether every event taken so far applied.
  [[nodiscard]] bool all_applied() const noexcept { return replayed_; }

  [[nodiscard]] const std::vector<replayed_node>& nodes() const noexcept { return nodes_; }
  [[nodiscard]] const replayed_node& node(std::int32_t number) const {
    return nodes_[static_cast<std::size_t>(number)];
  }
  [[nodiscard]] std::int32_t root() const noexcept { return root_; }
  // The free list from its head, the node that the pool hands out next.
  [[nodiscard]] std::vector<std::int32_t> free_list() const {
    return {free_.rbegin(), free_.rend()};
  }
  [[nodiscard]] std::int32_t allocated_count() const noexcept {
    return static_cast<std::int32_t>(nodes_.size());
  }
  [[nodiscard]] std::int32_t free_count() const noexcept {
    return static_cast<std::int32_t>(free_.size());
  }

 private:
  replayed_node& at(std::int32_t number) { return nodes_[static_cast<std::size_t>(number)]; }

  [[nodiscard]] bool known(std::int32_t number) const noexcept {
    return number >= 0 && static_cast<std::size_t>(number) < nodes_.size();
  }
  [[nodiscard]] bool in_use(std::int32_t number) const noexcept {
    return known(number) && nodes_[static_cast<std::size_t>(number)].in_use;
  }

  // The link that holds a node in use: its previous sibling's, its parent's or the root.
  std::int32_t& holder(const replayed_node& node) {
    if (node.previous != no_node) {
      return at(node.previous).next;
    }
    return node.parent != no_node ? at(node.parent).child : root_;
  }

  bool acquire(const trace_event& event) {
    if (event.reused) {
      if (free_.empty() || free_.back() != event.node) {
        return false;
      }
      free_.pop_back();
    } else {
      if (event.node != allocated_count()) {
        return false;
      }
      nodes_.emplace_back();
    }
    // Linked by the next event: until then it is in use and in no chain.
    at(event.node) =
        replayed_node{event.rule, event.begin, event.end, no_node, no_node, no_node, no_node, true};
    return true;
  }

  bool link(const trace_event& event) {
    if (!in_use(event.node) || (event.parent != no_node && !in_use(event.parent)) ||
        (event.previous != no_node && !in_use(event.previous))) {
      return false;
    }
    replayed_node& node = at(event.node);
    node.parent = event.parent;
    node.previous = event.previous;
    std::int32_t& slot = holder(node);
    if (slot != no_node) {
      return false;
    }
    slot = event.node;
    return true;
  }

  bool fold(const trace_event& event) {
    if (!in_use(event.node) || !in_use(event.child)) {
      return false;
    }
    replayed_node& node = at(event.node);
    replayed_node& child = at(event.child);
    if (node.child != event.child || child.next != no_node) {
      return false;
    }
    node.rule = child.rule;
    node.begin = child.begin;
    node.end = child.end;
    node.child = child.child;
    for (std::int32_t grandchild = node.child; grandchild != no_node;
         grandchild = at(grandchild).next) {
      at(grandchild).parent = event.node;
    }
    release(event.child);
    return true;
  }

  // A node that is shaped is the last of its chain, as its rule has just matched.
  bool splice(std::int32_t number) {
    if (!in_use(number) || at(number).next != no_node) {
      return false;
    }
    const replayed_node& node = at(number);
    holder(node) = node.child;
    std::int32_t previous = node.previous;
    for (std::int32_t child = node.child; child != no_node; child = at(child).next) {
      at(child).parent = node.parent;
      at(child).previous = previous;
      previous = child;
    }
    release(number);
    return true;
  }

  bool drop(std::int32_t number) {
    if (!in_use(number) || at(number).next != no_node || at(number).child != no_node) {
      return false;
    }
    holder(at(number)) = no_node;
    release(number);
    return true;
  }

  bool roll_back(std::span<const std::int32_t> released, std::int32_t first) {
    if (!in_use(first)) {
      return false;
    }
    std::vector<std::int32_t> order;
    post_order(first, order);
    if (!std::equal(order.begin(), order.end(), released.begin(), released.end())) {
      return false;
    }
    holder(at(first)) = no_node;
    for (const std::int32_t number : order) {
      release(number);
    }
    return true;
  }

  void post_order(std::int32_t first, std::vector<std::int32_t>& order) const {
    for (std::int32_t number = first; number != no_node; number = node(number).next) {
      post_order(node(number).child, order);
      order.push_back(number);
    }
  }

  void release(std::int32_t number) {
    at(number) = replayed_node{at(number).rule, at(number).begin, at(number).end};
    free_.push_back(number);
  }

  std::vector<replayed_node> nodes_;
  std::vector<std::int32_t> free_;  // the free list, its head at the back
  std::int32_t root_ = no_node;
  bool replayed_ = true;
};

// Writes events one per line as they come: rules by their names in `names`, a range of entries
// with a `rule_id` and a `name` as the renderer's name tables are (by number where a rule has
// none), nodes as #number, spans as @begin-end, and after every event that changes the pool the
// pool's counts after it:
//
//   enter node list @0
//   match leaf name @0-1
//   enter rule group @3
//   match rule group @3-5
//   match terminal '(' @0-1
//   fail terminal "true" @4-6
//   fail node item @3
//   acquire #3 name @0-1 new [allocated 4 free 0]
//   acquire #4 list @3-3 reused [allocated 7 free 2]
//   link #3 under #2 first
//   link #4 under #0 after #1
//   link #0 top first
//   link #4 top after #0
//   keep #2 @0-1
//   fold #1 takes #2 [allocated 4 free 1]
//   splice #5 [allocated 8 free 3]
//   drop #6 [allocated 8 free 4]
//   rollback #5: #6 #5 [allocated 7 free 2]
//
// The writer is a trace_sink's object (trace_sink::to), so that a build is written while it
// runs; it holds only the pool's two counts, so its memory grows neither with the events nor
// with the nodes made. The events are those of one
// build, in order; a stream's errors are the stream's, the writer goes on regardless.
//
// A grammar loaded at run time numbers its terminals rather than spelling them, and names its
// rules without a node by id (trace_event describes it): the writer spells such a terminal with
// its terminal_speller (nothing without one) and names such a rule from `names` as a node rule.
template <class Names>
class trace_writer {
 public:
  trace_writer(std::ostream& out, const Names& names, terminal_speller speller = {})
      : out_(out), names_(names), speller_(speller) {}

  void take(const trace_event& event, std::span<const std::int32_t> released) {
    std::ostream& out = out_;
    switch (event.step) {
      case trace_step::enter:
      case trace_step::fail:
        out << (event.step == trace_step::enter ? "enter " : "fail ")
            << (event.leaf ? "leaf " : "node ");
        rule(event.rule) << " @" << event.begin;
        break;
      case trace_step::match:
        out << "match " << (event.leaf ? "leaf " : "node ");
        rule(event.rule) << " @" << event.begin << '-' << event.end;
        break;
      case trace_step::acquire:
        if (event.reused) {
          --free_;
        } else {
          ++allocated_;
        }
        out << "acquire #" << event.node << ' ';
        rule(event.rule) << " @" << event.begin << '-' << event.end
                         << (event.reused ? " reused" : " new");
        counts();
        break;
      case trace_step::link:
        out << "link #" << event.node;
        if (event.parent == no_node) {
          out << " top";
        } else {
          out << " under #" << event.parent;
        }
        if (event.previous == no_node) {
          out << " first";
        } else {
          out << " after #" << event.previous;
        }
        break;
      case trace_step::keep:
        out << "keep #" << event.node << " @" << event.begin << '-' << event.end;
        break;
      case trace_step::fold:
        ++free_;
        out << "fold #" << event.node << " takes #" << event.child;
        counts();
        break;
      case trace_step::splice:
      case trace_step::drop:
        ++free_;
        out << (event.step == trace_step::splice ? "splice #" : "drop #") << event.node;
        counts();
        break;
      case trace_step::rollback:
        free_ += static_cast<std::int32_t>(released.size());
        out << "rollback #" << event.node << ':';
        for (const std::int32_t number : released) {
          out << " #" << number;
        }
        counts();
        break;
      case trace_step::terminal_match:
      case trace_step::terminal_fail: {
        spelling_.clear();
        if (event.item != nullptr) {
          event.item(spelling_);
        } else if (speller_.spell != nullptr) {
          speller_.spell(speller_.target, event.rule, spelling_);
        }
        out << (event.step == trace_step::terminal_match ? "match terminal " : "fail terminal ")
            << spelling_ << " @" << event.begin;
        if (event.step == trace_step::terminal_match || event.end != event.begin) {
          out << '-' << event.end;
        }
        break;
      }
      case trace_step::rule_enter:
      case trace_step::rule_match:
      case trace_step::rule_fail:
        out << (event.step == trace_step::rule_enter   ? "enter rule "
                : event.step == trace_step::rule_match ? "match rule "
                                                       : "fail rule ");
        if (event.name != nullptr) {
          out << detail::short_name(event.name());
        } else {
          rule(event.rule);
        }
        out << " @" << event.begin;
        if (event.step == trace_step::rule_match) {
          out << '-' << event.end;
        }
        break;
    }
    out << '\n';
  }

 private:
  std::ostream& rule(rule_id id) {
    for (const auto& entry : names_) {
      if (entry.rule_id == id) {
        return out_ << entry.name;
      }
    }
    return out_ << id;
  }

  void counts() { out_ << " [allocated " << allocated_ << " free " << free_ << ']'; }

  std::ostream& out_;
  const Names& names_;
  terminal_speller speller_;
  std::int32_t allocated_ = 0;  // the nodes made
  std::int32_t free_ = 0;
  std::string spelling_;
};

// Writes a recorded trace as trace_writer does.
template <class Names>
void print_trace(std::ostream& out, const build_trace& trace, const Names& names,
                 terminal_speller speller = {}) {
  trace_writer<Names> writer(out, names, speller);
  for (const trace_event& event : trace.events()) {
    writer.take(event, event.step == trace_step::rollback ? trace.released_nodes(event)
                                                          : std::span<const std::int32_t>{});
  }
}

// Reads back, one line at a time, the events that trace_writer wrote with the same `names`, so
// that a written trace is replayed as it is read (trace_replay), whatever its length: an event
// holds what the line says, which is every field that the tree and the pool depend on. A
// terminal's spelling and a plain rule's name are not read back (item and name stay null), nor
// are a rollback's released_first and the counts in brackets, which follow from the events.
//
//   peg::trace_reader reader(in, names);
//   while (reader.next()) replay.apply(reader.event(), reader.released());
//   reader.failed()  // a line that is not an event, rather than the end of the stream
template <class Names>
class trace_reader {
 public:
  trace_reader(std::istream& in, const Names& names) : in_(in), names_(names) {}

  // Reads the next event: false at the end of the stream, or at a line that is not one of
  // trace_writer's (then failed()).
  bool next() {
    if (failed_ || !std::getline(in_, line_)) {
      return false;
    }
    rest_ = line_;
    event_ = trace_event{};
    released_.clear();
    if (!parse()) {
      failed_ = true;
      return false;
    }
    return true;
  }

  [[nodiscard]] const trace_event& event() const noexcept { return event_; }
  // A rollback's released nodes, in their order; empty for every other event.
  [[nodiscard]] std::span<const std::int32_t> released() const noexcept { return released_; }
  [[nodiscard]] bool failed() const noexcept { return failed_; }
  // The line read last.
  [[nodiscard]] const std::string& line() const noexcept { return line_; }

 private:
  bool parse() {
    const std::string_view step = word();
    if (step == "enter" || step == "match" || step == "fail") {
      return rule_event(step);
    }
    if (step == "acquire") {
      if (!node(event_.node) || !literal(" ") || !rule_name(event_.rule) || !span(true)) {
        return false;
      }
      event_.step = trace_step::acquire;
      const std::string_view origin = word();
      event_.reused = origin == "reused";
      return (event_.reused || origin == "new") && counts();
    }
    if (step == "link") {
      event_.step = trace_step::link;
      if (!node(event_.node)) {
        return false;
      }
      const std::string_view where = word();
      if (where == "under") {
        if (!node(event_.parent)) {
          return false;
        }
      } else if (where != "top") {
        return false;
      }
      const std::string_view order = word();
      if (order == "after") {
        return node(event_.previous) && rest_.empty();
      }
      return order == "first" && rest_.empty();
    }
    if (step == "keep") {
      event_.step = trace_step::keep;
      return node(event_.node) && literal(" @") && number(event_.begin) && literal("-") &&
             number(event_.end) && rest_.empty();
    }
    if (step == "fold") {
      event_.step = trace_step::fold;
      return node(event_.node) && literal(" takes") && node(event_.child) && counts();
    }
    if (step == "splice" || step == "drop") {
      event_.step = step == "splice" ? trace_step::splice : trace_step::drop;
      return node(event_.node) && counts();
    }
    if (step == "rollback") {
      event_.step = trace_step::rollback;
      if (!node(event_.node) || !literal(":")) {
        return false;
      }
      std::int32_t released = no_node;
      while (rest_.starts_with(" #")) {
        if (!node(released)) {
          return false;
        }
        released_.push_back(released);
      }
      event_.released_count = static_cast<std::uint32_t>(released_.size());
      return counts();
    }
    return false;
  }

  // enter, match or fail of a node rule, a leaf rule, a terminal or a plain rule.
  bool rule_event(std::string_view step) {
    const std::string_view kind = word();
    const bool matched = step == "match";
    if (kind == "node" || kind == "leaf") {
      event_.step = step == "enter" ? trace_step::enter
                    : matched       ? trace_step::match
                                    : trace_step::fail;
      event_.leaf = kind == "leaf";
      if (!literal(" ") || !rule_name(event_.rule)) {
        return false;
      }
      return span(matched) && rest_.empty();
    }
    if (kind == "terminal" && step != "enter") {
      // The spelling, which may hold blanks and '@', runs to the last " @".
      event_.step = matched ? trace_step::terminal_match : trace_step::terminal_fail;
      const std::size_t at = rest_.rfind(" @");
      if (at == std::string_view::npos) {
        return false;
      }
      rest_.remove_prefix(at);
      if (!literal(" @") || !number(event_.begin)) {
        return false;
      }
      event_.end = event_.begin;
      return (literal("-") ? number(event_.end) : !matched) && rest_.empty();
    }
    if (kind == "rule") {
      event_.step = step == "enter" ? trace_step::rule_enter
                    : matched       ? trace_step::rule_match
                                    : trace_step::rule_fail;
      const std::size_t at = rest_.rfind(" @");
      if (at == std::string_view::npos) {
        return false;
      }
      rest_.remove_prefix(at);
      return span(matched) && rest_.empty();
    }
    return false;
  }

  // The next word up to a blank, after one blank unless at the line's start.
  std::string_view word() {
    if (rest_.data() != line_.data()) {
      if (!literal(" ")) {
        return {};
      }
    }
    const std::size_t stop = std::min(rest_.find_first_of(" :"), rest_.size());
    const std::string_view found = rest_.substr(0, stop);
    rest_.remove_prefix(stop);
    return found;
  }

  bool literal(std::string_view text) {
    if (!rest_.starts_with(text)) {
      return false;
    }
    rest_.remove_prefix(text.size());
    return true;
  }

  template <class Number>
  bool number(Number& value) {
    const auto [stop, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (error != std::errc() || stop == rest_.data()) {
      return false;
    }
    rest_.remove_prefix(static_cast<std::size_t>(stop - rest_.data()));
    return true;
  }

  // " #N"
  bool node(std::int32_t& number_read) { return literal(" #") && number(number_read); }

  // " @B" or, when `ended`, " @B-E"; without `ended` the event's end is its begin.
  bool span(bool ended) {
    if (!literal(" @") || !number(event_.begin)) {
      return false;
    }
    event_.end = event_.begin;
    return !ended || (literal("-") && number(event_.end));
  }

  // " [allocated A free F]" at the line's end.
  bool counts() {
    std::int32_t allocated = 0;
    std::int32_t free_count = 0;
    return literal(" [allocated ") && number(allocated) && literal(" free ") &&
           number(free_count) && literal("]") && rest_.empty();
  }

  // A rule by its name in the table, or by number; the name runs up to the span's " @".
  bool rule_name(rule_id& id) {
    const std::size_t stop = rest_.find(" @");
    if (stop == std::string_view::npos) {
      return false;
    }
    const std::string_view name = rest_.substr(0, stop);
    for (const auto& entry : names_) {
      if (name == entry.name) {
        id = entry.rule_id;
        rest_.remove_prefix(stop);
        return true;
      }
    }
    const std::string_view digits = rest_.substr(0, stop);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      return false;
    }
    rest_.remove_prefix(stop);
    return true;
  }

  std::istream& in_;
  const Names& names_;
  std::string line_;
  std::string_view rest_;
  trace_event event_;
  std::vector<std::int32_t> released_;
  bool failed_ = false;
};

// The events with every rule by number.
inline void print_trace(std::ostream& out, const build_trace& trace) {
  struct unnamed {
    peg::rule_id rule_id;
    const char* name;
  };
  print_trace(out, trace, std::span<const unnamed>{});
}

}  // namespace peg
