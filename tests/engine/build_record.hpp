#pragma once

// What a build did, in a form that two engines' builds can be compared in: the verdict, the tree
// with every node's rule by name and its span, the pool's counts, the free list in its order (by
// the trace's node numbers), the trace's events, and the error report of a rejected text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "peg/compact_node.hpp"
#include "peg/error_report.hpp"
#include "peg/trace.hpp"
#include "peg/tree_context.hpp"

namespace peg_trees::testing {

using rule_namer = std::function<std::string(peg::rule_id)>;

// Offsets are shown as they are: neither side's end of text moves the cursor, so a span past the
// text's size is a fault that the comparison shows.
inline std::string shown_offset(std::ptrdiff_t offset, std::size_t /*size*/) {
  return std::to_string(offset);
}

template <class Node>
std::string dump_tree(const Node* node, const char* text, std::size_t size,
                      const rule_namer& name) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (!out.empty()) {
      out += ' ';
    }
    out += name(node->id) + '[' + shown_offset(peg::node_begin(*node) - text, size) + ',' +
           shown_offset(peg::node_end(*node) - text, size) + ')';
    if (node->child != nullptr) {
      out += '(' + dump_tree<Node>(node->child, text, size, name) + ')';
    }
  }
  return out;
}

// Every event's step and fields; a terminal's by its spelling, from its item (a compiled
// grammar's) or from `speller` (the engine numbers its terminals).
inline std::vector<std::string> dump_trace(const peg::build_trace& trace, std::size_t size,
                                           const rule_namer& name,
                                           peg::terminal_speller speller = {}) {
  static const char* const steps[] = {"enter",          "match",         "fail",       "acquire",
                                      "link",           "keep",          "fold",       "rollback",
                                      "terminal_match", "terminal_fail", "rule_enter", "rule_match",
                                      "rule_fail",      "splice",        "drop"};
  static_assert(std::size(steps) == static_cast<std::size_t>(peg::trace_step::drop) + 1);
  std::vector<std::string> out;
  for (const peg::trace_event& e : trace.events()) {
    std::string line = steps[static_cast<int>(e.step)];
    const bool names_rule = e.step == peg::trace_step::enter || e.step == peg::trace_step::match ||
                            e.step == peg::trace_step::fail || e.step == peg::trace_step::acquire;
    const bool terminal =
        e.step == peg::trace_step::terminal_match || e.step == peg::trace_step::terminal_fail;
    std::string subject = "-";
    if (names_rule) {
      subject = name(e.rule);
    } else if (terminal) {
      subject.clear();
      if (e.item != nullptr) {
        e.item(subject);
      } else if (speller.spell != nullptr) {
        speller.spell(speller.target, e.rule, subject);
      }
    }
    line += ' ' + subject + (e.leaf ? " leaf" : "") + (e.reused ? " reused" : "") + " @" +
            shown_offset(static_cast<std::ptrdiff_t>(e.begin), size) + '-' +
            shown_offset(static_cast<std::ptrdiff_t>(e.end), size);
    if (!terminal) {
      line += " #" + std::to_string(e.node) + " p" + std::to_string(e.parent) + " s" +
              std::to_string(e.previous) + " c" + std::to_string(e.child);
    }
    for (const std::int32_t released : trace.released_nodes(e)) {
      line += ' ' + std::to_string(released);
    }
    out.push_back(line);
  }
  return out;
}

// The free list, head first, as the trace numbers its nodes: the nodes are taken off the pool
// and given back in the reverse order, so that the list is as it was.
template <class TraceContext>
std::vector<std::int32_t> free_list(TraceContext& context) {
  auto& pool = peg::detail::tree_access::pool(context);
  std::vector<peg::node_type_of<TraceContext>*> taken;
  std::vector<std::int32_t> numbers;
  const std::int32_t count = context.free_count();
  // Each node comes off the free list; its span, empty at the start of the pool's text, is not
  // read.
  const char* const at = pool.text();
  for (std::int32_t i = 0; i < count; ++i) {
    auto* const node = pool.acquire_node(0, at, at);
    taken.push_back(node);
    numbers.push_back(context.node_number(node));
  }
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    pool.free_node(*it);
  }
  return numbers;
}

struct build_record {
  bool accepted = false;
  std::string tree;
  std::int32_t allocated = 0;
  std::int32_t free = 0;
  std::vector<std::int32_t> free_order;
  std::vector<std::string> trace;

  bool operator==(const build_record&) const = default;
};

// The context type that a build takes: the parameter of its call operator.
template <class Build>
struct build_context : build_context<decltype(&Build::operator())> {};
template <class Lambda, class Result, class Context>
struct build_context<Result (Lambda::*)(Context&) const> {
  using type = Context;
};

// A plain build and a traced one of the same text, each in the context that it takes (the
// compiled grammars' classic nodes or the engine's compact ones); both must agree, and the traced
// one gives the events and the free list.
template <class Build, class TracedBuild>
build_record record_build(const std::string& text, const rule_namer& name, Build build,
                          TracedBuild traced_build, bool with_trace = true,
                          peg::terminal_speller speller = {}) {
  build_record record;
  typename build_context<Build>::type context;
  record.accepted = build(context);
  record.tree = dump_tree(context.root(), text.c_str(), text.size(), name);
  record.allocated = context.allocated_count();
  record.free = context.free_count();
  if (!with_trace) {
    return record;
  }
  typename build_context<TracedBuild>::type traced;
  const bool traced_accepted = traced_build(traced);
  if (traced_accepted != record.accepted ||
      dump_tree(traced.root(), text.c_str(), text.size(), name) != record.tree) {
    record.tree += " (the traced build differs)";
  }
  record.trace = dump_trace(traced.trace(), text.size(), name, speller);
  record.free_order = free_list(traced);
  return record;
}

inline std::string describe(const peg::error_report& report) {
  std::string out = std::to_string(report.offset) + ' ' + std::to_string(report.line) + ':' +
                    std::to_string(report.column) + ' ' + peg::error_message(report);
  return out;
}

}  // namespace peg_trees::testing
