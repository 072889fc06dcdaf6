// trace_dump: the trace of one build as the runtime records it, for the playground's browser
// tests to compare the page's player with.
//
//   trace_dump expr|json parse|syntax FILE [N]
//
// Prints the events (peg::print_trace, with the grammar's rule names; every terminal tested is an
// event, as the playground records them), then, with N, the state
// that peg::trace_replay gives after the first N events: the tree in pre-order, one node a line
// ("#NUMBER RULE @BEGIN-END", indented two blanks a level), the free list from its head and the
// pool's counts. Exit status 0 when the build matched, 1 when not, 2 for bad arguments.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "frontend/rule_names.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/tree_builders.hpp"
#include "json/json.hpp"
#include "json/json_rule_ids.hpp"
#include "json/json_rule_names.hpp"
#include "peg/trace.hpp"

namespace {

void print_node(const peg::trace_replay& replay, std::int32_t number,
                std::span<const peg_trees::rule_name_entry> names, int depth) {
  for (; number != peg::no_node; number = replay.node(number).next) {
    const peg::replayed_node& node = replay.node(number);
    std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ') << '#' << number << ' ';
    bool named = false;
    for (const peg_trees::rule_name_entry& entry : names) {
      if (entry.rule_id == node.rule) {
        std::cout << entry.name;
        named = true;
      }
    }
    if (!named) {
      std::cout << node.rule;
    }
    std::cout << " @" << node.begin << '-' << node.end << '\n';
    print_node(replay, node.child, names, depth + 1);
  }
}

void print_state(const peg::build_trace& trace, std::size_t count,
                 std::span<const peg_trees::rule_name_entry> names) {
  peg::trace_replay replay;
  const auto events = trace.events();
  for (std::size_t i = 0; i < count && i < events.size(); ++i) {
    if (!replay.apply(trace, events[i])) {
      std::cout << "event " << i << " does not apply\n";
      return;
    }
  }
  std::cout << "after " << count << " events\n";
  print_node(replay, replay.root(), names, 0);
  std::cout << "free:";
  for (const std::int32_t number : replay.free_list()) {
    std::cout << " #" << number;
  }
  std::cout << "\nallocated " << replay.allocated_count() << " free " << replay.free_count()
            << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: trace_dump expr|json parse|syntax FILE [N]\n";
    return 2;
  }
  const std::string_view grammar = argv[1];
  const std::string_view kind = argv[2];
  std::ifstream file(argv[3], std::ios::binary);
  if ((grammar != "expr" && grammar != "json") || (kind != "parse" && kind != "syntax") || !file) {
    std::cerr << "usage: trace_dump expr|json parse|syntax FILE [N]\n";
    return 2;
  }
  std::ostringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  const bool parse_tree = kind == "parse";

  peg::trace_filter every_terminal;
  every_terminal.terminals = true;
  bool matched = false;
  if (grammar == "json") {
    namespace json = peg_trees::json;
    json::trace_context context;
    context.set_trace_filter(every_terminal);
    matched = parse_tree ? json::build_parse_tree(text.c_str(), text.size(), context)
                         : json::build_syntax_tree(text.c_str(), text.size(), context);
    peg::print_trace(std::cout, context.trace(), json::rule_names);
    if (argc == 5) {
      print_state(context.trace(), std::strtoul(argv[4], nullptr, 10), json::rule_names);
    }
  } else {
    peg_trees::trace_context context;
    context.set_trace_filter(every_terminal);
    peg::cursor at = text.c_str();
    matched = parse_tree ? peg_trees::parse_tree_expr(at, context)
                         : peg_trees::syntax_tree_expr(at, context);
    peg::print_trace(std::cout, context.trace(), peg_trees::default_rule_names);
    if (argc == 5) {
      print_state(context.trace(), std::strtoul(argv[4], nullptr, 10),
                  peg_trees::default_rule_names);
    }
  }
  return matched ? 0 : 1;
}
