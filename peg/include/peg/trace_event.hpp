#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "peg/detail/spelling.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_node.hpp"

namespace peg {

// The record of one build, step by step, as a peg::trace_context makes it: the rules entered,
// matched and failed, and every change to the tree and to its pool. The events alone determine
// the tree, the pool's free list in its order and the pool's counts after each of them, which
// peg::trace_replay recomputes.
//
// Nodes are named by number: the order in which the pool made them, 0 for the first, so a node
// keeps its number while it goes to the free list and is handed out again, and after the last
// event the numbers run from 0 to allocated_count - 1. Offsets count bytes from the start of the
// text (the position where the first rule began, unless the context was told otherwise).
//
// The events, with the fields each one sets (every other field keeps its default):
//
//   enter    rule, leaf, begin        a node rule (leaf false) or a leaf rule (leaf true) begins
//   match    rule, leaf, begin, end   it matched the bytes [begin, end)
//   fail     rule, leaf, begin        it failed; the cursor is back at begin
//   acquire  node, rule, begin, end,  the pool hands out node `node` holding that rule and span:
//            reused                   the head of the free list (reused) or a new one, numbered
//                                     allocated_count before the event
//   link     node, parent, previous   the node is stored at the insertion point: as the first
//                                     child of `parent` (previous = none), behind its sibling
//                                     `previous`, or at the top level when parent = none
//   keep     node, begin, end         the node's rule matched: its span is [begin, end)
//   fold     node, child              `node`, whose only child is `child`, takes the
//                                     child's rule, span and children; `child` goes onto the free
//                                     list (immediately after the keep of `node`)
//   splice   node                     `node`, whose rule matched, is replaced in its chain by its
//                                     children in their order (by nothing when it has none) and
//                                     goes onto the free list (immediately after its keep)
//   drop     node                     `node`, whose rule matched and which has no children, is
//                                     removed, its link is empty again, and it goes onto the free
//                                     list (immediately after its keep)
//   rollback node, released           a failed attempt is undone: the chain that begins at
//                                     `node` (the node, the siblings linked after it, and all
//                                     their descendants) goes onto the free list, in the order of
//                                     released_nodes(event) (post-order: a node's children before
//                                     the node, siblings first to last), and the link that held
//                                     `node` is empty again
//
//   rule_enter      name, begin       a rule without a node that the filter names begins
//   rule_match      name, begin, end  it matched the bytes [begin, end)
//   rule_fail       name, begin       it failed; the cursor is back at begin
//   terminal_match  item, begin, end  a terminal matched the bytes [begin, end)
//   terminal_fail   item, begin, end  a terminal failed where it began; `end` is as far as it
//                                     read (its reach, as an error report counts it)
//
// A grammar loaded at run time has neither types to spell its terminals nor type names for its
// rules: its terminal events leave `item` null and number the terminal in `rule` (a number of
// the grammar's own, which trace_writer's terminal_speller turns into the spelling), and its
// rule events leave `name` null and give the rule's id in `rule`, named as node rules are.
//
// A node rule gives enter, acquire, link, the events of its body, then keep (and the fold,
// splice or drop that its shape makes), match; or rollback, fail. A leaf rule gives enter, then
// acquire, link, match; or fail. The events of terminals and of rules without a node are
// recorded only where the context's trace_filter asks for them.
enum class trace_step : std::uint8_t {
  enter,
  match,
  fail,
  acquire,
  link,
  keep,
  fold,
  rollback,
  terminal_match,
  terminal_fail,
  rule_enter,
  rule_match,
  rule_fail,
  splice,
  drop
};

inline constexpr std::int32_t no_node = -1;

struct trace_event {
  trace_step step = trace_step::enter;
  bool leaf = false;    // enter, match, fail: the rule is a leaf rule
  bool reused = false;  // acquire: the node came from the free list
  rule_id rule = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int32_t node = no_node;
  std::int32_t parent = no_node;     // link
  std::int32_t previous = no_node;   // link
  std::int32_t child = no_node;      // fold
  std::uint32_t released_first = 0;  // rollback: where its nodes begin in the list of releases
  std::uint32_t released_count = 0;  // rollback: how many nodes
  // terminal_match, terminal_fail: writes the terminal as error reports spell it (peg::spell)
  void (*item)(std::string&) = nullptr;
  // rule_enter, rule_match, rule_fail: the rule's name as the compiler spells its type
  std::string_view (*name)() noexcept = nullptr;
};

// Which terminals and rules without a node a trace records (every rule with a node or a leaf is
// recorded). Terminals: none unless `terminals` is set; then those whose spelling is in
// `included`, if it names any, else all, less those whose spelling is in `excluded`. Spellings
// are as error reports give them (peg::spell): "'('", "end of text"; include<T> and exclude<T>
// add a terminal's. Rules without a node: every one with `plain_rules`, else those that
// include_rule<Rule> names.
struct trace_filter {
  bool terminals = false;
  bool plain_rules = false;
  std::vector<std::string> included;
  std::vector<std::string> excluded;
  std::vector<std::string_view (*)() noexcept> rules;

  template <class Rule>
  trace_filter& include_rule() {
    rules.push_back(&detail::type_name<Rule>);
    return *this;
  }

  // Whether the rule that `name` names is recorded.
  [[nodiscard]] bool records_rule(std::string_view (*name)() noexcept) const noexcept {
    return plain_rules || std::find(rules.begin(), rules.end(), name) != rules.end();
  }

  template <class T>
  trace_filter& include() {
    terminals = true;
    included.push_back(spelling_of<T>());
    return *this;
  }
  template <class T>
  trace_filter& exclude() {
    excluded.push_back(spelling_of<T>());
    return *this;
  }

  // Whether a terminal spelled so is recorded.
  [[nodiscard]] bool records(const std::string& spelling) const {
    const auto named = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), spelling) != list.end();
    };
    return terminals && (included.empty() || named(included)) && !named(excluded);
  }

 private:
  template <class T>
  static std::string spelling_of() {
    std::string out;
    peg::spell<T>(out);
    return out;
  }
};

// Where a trace context sends its events as they happen, instead of recording them: `take` is
// called with `target` once per event, in the order of the build, and for a rollback with the
// nodes it releases (released_nodes's list for it; empty for every other event), which live only
// for the call. The event's released_first counts the nodes of the rollbacks before it, as in a
// recorded trace, so a sink sees the same events as build_trace holds. `take` may throw to end
// the build (peg::trace_context describes what the tree is left with then).
struct trace_sink {
  void* target = nullptr;
  void (*take)(void* target, const trace_event& event,
               std::span<const std::int32_t> released) = nullptr;

  // A sink that calls `object.take(event, released)`; the object outlives the build.
  template <class T>
  static trace_sink to(T& object) noexcept {
    return {&object,
            [](void* target, const trace_event& event, std::span<const std::int32_t> released) {
              static_cast<T*>(target)->take(event, released);
            }};
  }
};

// How a trace's writer spells the terminals that its events number rather than spell (those of
// a grammar loaded at run time): `spell(target, number, out)` appends terminal `number`'s
// spelling to `out`, as error reports spell it.
struct terminal_speller {
  const void* target = nullptr;
  void (*spell)(const void* target, std::int32_t number, std::string& out) = nullptr;
};

// The events of one build and the nodes that its rollbacks released: what a trace context
// records when it has no sink.
class build_trace {
 public:
  [[nodiscard]] std::span<const trace_event> events() const noexcept { return events_; }

  // The nodes that a rollback event put onto the free list, in the order they went there.
  [[nodiscard]] std::span<const std::int32_t> released_nodes(const trace_event& event) const {
    return std::span<const std::int32_t>(released_).subspan(event.released_first,
                                                            event.released_count);
  }

  // Recording, by the trace context: an event, and a node released by the rollback to come,
  // whose released_first is released_size() before its first node is added.
  void add(const trace_event& event) { events_.push_back(event); }
  void add_released(std::int32_t node) { released_.push_back(node); }
  [[nodiscard]] std::uint32_t released_size() const noexcept {
    return static_cast<std::uint32_t>(released_.size());
  }

  // The room of the two lists, so that the recorder can charge a list's growth to a budget
  // before it is made: a list whose size has reached its room takes new storage at the next add.
  [[nodiscard]] std::size_t event_count() const noexcept { return events_.size(); }
  [[nodiscard]] std::size_t event_room() const noexcept { return events_.capacity(); }
  void reserve_events(std::size_t count) { events_.reserve(count); }
  [[nodiscard]] std::size_t released_room() const noexcept { return released_.capacity(); }
  void reserve_released(std::size_t count) { released_.reserve(count); }

  void clear() noexcept {
    events_.clear();
    released_.clear();
  }

 private:
  std::vector<trace_event> events_;
  std::vector<std::int32_t> released_;
};

}  // namespace peg
