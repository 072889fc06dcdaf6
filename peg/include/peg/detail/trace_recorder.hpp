#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "peg/cursor.hpp"
#include "peg/memory_budget.hpp"
#include "peg/trace_event.hpp"
#include "peg/tree_node.hpp"

namespace peg::detail {

// The recording half of peg::trace_context: it turns what the traced rules observe of the tree
// (node pointers and link addresses) into events that name nodes by number. A node's number is
// given when the pool makes it, and its address stays the same while it is free and reused. The
// pool makes nodes one behind the other in its blocks, so the recorder notes runs of nodes made
// at consecutive addresses, one entry per run: a node's number is its run's first number plus
// its place in the run, and a link address, which lies inside a node, names that node and which
// of its two links it is.
//
// The events go into the recorder's build_trace, or with a sink (set_trace_sink) to the sink as
// they happen, the build_trace staying empty; what the recorder keeps then is per node only.
//
// With a budget (its tree's, which peg::trace_context gives it) the recorder charges its storage
// before it grows: the recorded lists' new room whole, for every node its share of the list of
// parents, and for every run a fixed estimate of its map entry. A sink's own storage is its own.
class trace_recorder {
 public:
  [[nodiscard]] const build_trace& trace() const noexcept { return trace_; }

  // Sends the events from now on to `sink` (a default trace_sink records them again). Set before
  // the build: the events of one build go to one place.
  void set_trace_sink(trace_sink sink) noexcept { sink_ = sink; }
  [[nodiscard]] const trace_sink& sink() const noexcept { return sink_; }

  // The budget that the trace's storage is charged to, or null for none.
  void set_trace_budget(byte_budget* budget) noexcept { budget_ = budget; }

  // Offsets in the events count from here; by default from where the first rule or terminal
  // began, recorded or not.
  void set_trace_origin(cursor text) noexcept { origin_ = text; }
  [[nodiscard]] cursor trace_origin() const noexcept { return origin_; }

  // Which terminals are recorded from now on (none by default).
  void set_trace_filter(trace_filter filter) {
    filter_ = std::move(filter);
    recorded_.clear();
  }
  [[nodiscard]] const trace_filter& filter() const noexcept { return filter_; }

  // Whether the filter records the terminal that `item` spells; decided once per terminal.
  [[nodiscard]] bool records_terminal(void (*item)(std::string&)) {
    if (!filter_.terminals) {
      return false;
    }
    const auto found = recorded_.find(item);
    if (found != recorded_.end()) {
      return found->second;
    }
    std::string spelling;
    item(spelling);
    return recorded_.emplace(item, filter_.records(spelling)).first->second;
  }

  // A terminal is about to run at `at`: the origin, if none is set yet, whether the terminal is
  // recorded or not, so that the filter does not move the offsets.
  void terminal_entered(cursor at) noexcept {
    if (origin_ == nullptr) {
      origin_ = at;
    }
  }

  // A rule without a node that the filter names, at its beginning and its end.
  void plain_rule_entered(std::string_view (*name)() noexcept, cursor at) {
    add_plain_rule(trace_step::rule_enter, name, 0, at, at);
  }
  void plain_rule_ended(std::string_view (*name)() noexcept, cursor begin, cursor end,
                        bool matched) {
    add_plain_rule(matched ? trace_step::rule_match : trace_step::rule_fail, name, 0, begin, end);
  }

  void terminal_tested(void (*item)(std::string&), cursor begin, cursor end, bool matched) {
    add_terminal(matched, item, 0, begin, end);
  }

  // The same events for a grammar loaded at run time: a rule by its id, a terminal by a number
  // of the grammar's (trace_event describes both).
  void numbered_rule_entered(rule_id id, cursor at) {
    add_plain_rule(trace_step::rule_enter, nullptr, id, at, at);
  }
  void numbered_rule_ended(rule_id id, cursor begin, cursor end, bool matched) {
    add_plain_rule(matched ? trace_step::rule_match : trace_step::rule_fail, nullptr, id, begin,
                   end);
  }
  void numbered_terminal_tested(std::int32_t number, cursor begin, cursor end, bool matched) {
    add_terminal(matched, nullptr, number, begin, end);
  }

  // The number under which the trace names a node of the pool, or no_node for one it has not
  // seen made.
  template <class Node>
  [[nodiscard]] std::int32_t node_number(const Node* node) const {
    const auto [number, link_offset] = locate(address(node));
    return link_offset == 0 ? number : no_node;
  }

  void rule_entered(rule_id id, bool leaf, cursor at) {
    if (origin_ == nullptr) {
      origin_ = at;
    }
    trace_event event;
    event.step = trace_step::enter;
    event.rule = id;
    event.leaf = leaf;
    event.begin = offset(at);
    add(event);
  }

  void rule_ended(rule_id id, bool leaf, cursor begin, cursor end, bool matched) {
    trace_event event;
    event.step = matched ? trace_step::match : trace_step::fail;
    event.rule = id;
    event.leaf = leaf;
    event.begin = offset(begin);
    event.end = matched ? offset(end) : offset(begin);
    add(event);
  }

  // The node just acquired from the pool and stored at `link`; `reused` says whether the pool's
  // free list was not empty before, so that the node came from there. `root` is the tree's
  // top-level link.
  template <class Node>
  void node_linked(const Node* node, const link_of<Node>* link, const link_of<Node>* root,
                   bool reused) {
    const std::int32_t number = reused ? number_of(node) : add_node(node);
    trace_event acquired;
    acquired.step = trace_step::acquire;
    acquired.node = number;
    acquired.rule = node->id;
    acquired.begin = offset(node_begin(*node));
    acquired.end = offset(node_end(*node));
    acquired.reused = reused;
    add(acquired);

    trace_event linked;
    linked.step = trace_step::link;
    linked.node = number;
    if (link != root) {
      const auto [holder, link_offset] = locate(address(link));
      if (holder == no_node) {
        throw std::logic_error("peg::trace_context: a link outside the trace's nodes");
      }
      if (link_offset == child_offset_) {
        linked.parent = holder;
      } else {
        linked.parent = parents_[static_cast<std::size_t>(holder)];
        linked.previous = holder;
      }
    }
    parents_[static_cast<std::size_t>(number)] = linked.parent;
    add(linked);
  }

  // The node's rule matched up to `end`; a fold, recorded next, may have changed its span since.
  template <class Node>
  void node_kept(const Node* node, cursor end) {
    trace_event event;
    event.step = trace_step::keep;
    event.node = number_of(node);
    event.begin = offset(node_begin(*node));
    event.end = offset(end);
    add(event);
  }

  // `node` has taken over `child`, which is now free; the children it took over are `node`'s.
  template <class Node>
  void node_folded(const Node* node, const Node* child) {
    trace_event event;
    event.step = trace_step::fold;
    event.node = number_of(node);
    event.child = number_of(child);
    for (const Node* grandchild = node->child; grandchild != nullptr;
         grandchild = grandchild->next) {
      parents_[static_cast<std::size_t>(number_of(grandchild))] = event.node;
    }
    add(event);
  }

  // `node`, which a splice is about to replace by its children, still linked above them.
  template <class Node>
  void node_spliced(const Node* node) {
    trace_event event;
    event.step = trace_step::splice;
    event.node = number_of(node);
    const std::int32_t parent = parents_[static_cast<std::size_t>(event.node)];
    for (const Node* child = node->child; child != nullptr; child = child->next) {
      parents_[static_cast<std::size_t>(number_of(child))] = parent;
    }
    add(event);
  }

  // `node`, which has no children, about to be removed.
  template <class Node>
  void node_dropped(const Node* node) {
    trace_event event;
    event.step = trace_step::drop;
    event.node = number_of(node);
    add(event);
  }

  // The chain that begins at `first`, about to be released, in the order in which
  // node_pool::release_chain puts it onto the free list.
  template <class Node>
  void chain_released(const Node* first) {
    trace_event event;
    event.step = trace_step::rollback;
    event.node = number_of(first);
    event.released_first = released_total_;
    released_.clear();
    add_post_order(first);
    event.released_count = released_total_ - event.released_first;
    if (sink_.take != nullptr) {
      sink_.take(sink_.target, event, released_);
    } else {
      add(event);
    }
  }

 private:
  // Nodes made one behind the other from `first` on, numbered from `number`.
  struct node_run {
    std::int32_t number;
    std::int32_t count;
  };

  template <class T>
  static std::uintptr_t address(const T* pointer) noexcept {
    return reinterpret_cast<std::uintptr_t>(pointer);
  }

  // The node whose storage holds `at` and how far into it `at` lies; no_node for an address in
  // no node the recorder has seen made.
  [[nodiscard]] std::pair<std::int32_t, std::size_t> locate(std::uintptr_t at) const noexcept {
    auto run = runs_.upper_bound(at);
    if (run == runs_.begin()) {
      return {no_node, 0};
    }
    --run;
    const std::size_t place = (at - run->first) / node_size_;
    if (place >= static_cast<std::size_t>(run->second.count)) {
      return {no_node, 0};
    }
    return {run->second.number + static_cast<std::int32_t>(place), (at - run->first) % node_size_};
  }

  template <class Node>
  [[nodiscard]] std::int32_t number_of(const Node* node) const {
    const std::int32_t number = node_number(node);
    if (number == no_node) {
      throw std::logic_error("peg::trace_context: a node made outside the trace");
    }
    return number;
  }

  [[nodiscard]] std::size_t offset(cursor at) const noexcept {
    return static_cast<std::size_t>(at - origin_);
  }

  // What a run's map entry takes: a tree node of three links, its colour and the pair; and what a
  // node's parent takes in its list, whose room doubles.
  static constexpr std::size_t run_bytes = 6 * sizeof(void*);
  static constexpr std::size_t node_bytes = 2 * sizeof(std::int32_t);

  // The room a list grows to from `room`, as a vector grows it, charged first.
  std::size_t grown_room(std::size_t room, std::size_t element_bytes) {
    const std::size_t grown = room < 16 ? 16 : 2 * room;
    if (budget_ != nullptr) {
      budget_->charge((grown - room) * element_bytes);
    }
    return grown;
  }

  // A rule without a node by its name, or with none by its id; a failure ends where it began.
  void add_plain_rule(trace_step step, std::string_view (*name)() noexcept, rule_id id,
                      cursor begin, cursor end) {
    if (origin_ == nullptr) {
      origin_ = begin;
    }
    trace_event event;
    event.step = step;
    event.name = name;
    event.rule = id;
    event.begin = offset(begin);
    event.end = step == trace_step::rule_match ? offset(end) : offset(begin);
    add(event);
  }

  // A terminal by its spelling, or with none by its number.
  void add_terminal(bool matched, void (*item)(std::string&), std::int32_t number, cursor begin,
                    cursor end) {
    trace_event event;
    event.step = matched ? trace_step::terminal_match : trace_step::terminal_fail;
    event.item = item;
    event.rule = number;
    event.begin = offset(begin);
    event.end = offset(end);
    add(event);
  }

  void add(const trace_event& event) {
    if (sink_.take != nullptr) {
      sink_.take(sink_.target, event, {});
      return;
    }
    if (trace_.event_count() == trace_.event_room()) {
      trace_.reserve_events(grown_room(trace_.event_room(), sizeof(trace_event)));
    }
    trace_.add(event);
  }

  void add_released_node(std::int32_t number) {
    ++released_total_;
    if (sink_.take != nullptr) {
      released_.push_back(number);
      return;
    }
    if (trace_.released_size() == trace_.released_room()) {
      trace_.reserve_released(grown_room(trace_.released_room(), sizeof(std::int32_t)));
    }
    trace_.add_released(number);
  }

  template <class Node>
  std::int32_t add_node(const Node* node) {
    const bool extends = !runs_.empty() && address(node) == next_made_;
    if (budget_ != nullptr) {
      budget_->charge(extends ? node_bytes : node_bytes + run_bytes);
    }
    const auto number = static_cast<std::int32_t>(parents_.size());
    if (runs_.empty()) {
      node_size_ = sizeof(Node);
      child_offset_ = address(&node->child) - address(node);
    }
    if (extends) {
      ++last_run_->second.count;
    } else {
      last_run_ = runs_.insert_or_assign(address(node), node_run{number, 1}).first;
    }
    next_made_ = address(node) + sizeof(Node);
    parents_.push_back(no_node);
    return number;
  }

  template <class Node>
  void add_post_order(const Node* first) {
    for (const Node* node = first; node != nullptr; node = node->next) {
      add_post_order<Node>(node->child);
      add_released_node(number_of(node));
    }
  }

  build_trace trace_;
  trace_sink sink_;
  std::uint32_t released_total_ = 0;    // the nodes of every rollback so far
  std::vector<std::int32_t> released_;  // with a sink: the nodes of the rollback being sent
  cursor origin_ = nullptr;
  std::map<std::uintptr_t, node_run> runs_;  // by the address of a run's first node
  std::map<std::uintptr_t, node_run>::iterator last_run_;
  std::uintptr_t next_made_ = 0;  // where a node made behind the last one would be
  std::size_t node_size_ = 1;
  std::size_t child_offset_ = 0;  // of a node's `child` link in its storage
  // By node number: the parent, or no_node at the top level. A deque grows by blocks, so a build
  // of many nodes never holds the old and the new copy of the table at once, as a vector's
  // doubling would.
  std::deque<std::int32_t> parents_;
  trace_filter filter_;
  std::unordered_map<void (*)(std::string&), bool> recorded_;  // the filter's verdicts so far
  byte_budget* budget_ = nullptr;
};

}  // namespace peg::detail
