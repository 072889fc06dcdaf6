// The stack that one level of recursion takes in the expression and JSON grammars, and that the
// default depth limit keeps every build far inside an 8 MB stack and the playground's 5 MB one.
// A probe at the start of every leaf notes the lowest stack address the parse reached; the
// difference from where the parse began, over the levels, is the cost of a level.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

#include "grammar/expression_grammar.hpp"
#include "json/json_grammar.hpp"
#include "peg/peg_tree.hpp"

namespace {

// The stack budget of the deepest parse the default limit allows: half of the playground's
// stack, leaving the other half to the printer, the disposal and their callers.
constexpr std::size_t stack_budget = std::size_t{5} << 20 >> 1;

std::uintptr_t lowest_address = 0;

struct stack_probe {
  using peg_kind = peg::kind::terminal;
  static constexpr bool matches_empty = true;
  static constexpr bool never_fails = true;

  template <class Context>
  [[gnu::noinline]] static bool match(peg::cursor& /*at*/, Context& /*context*/) noexcept {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (lowest_address == 0 || here < lowest_address) {
      lowest_address = here;
    }
    return true;
  }
};

// The syntax-tree policy with the probe before every leaf's body.
struct probing_build : peg::build_syntax_tree {
  template <peg::rule_id Id, class Body>
  using leaf = peg::detail::leaf_rule<Id, peg::seq<stack_probe, Body>>;
};

// Parses `levels` nested levels around one leaf and returns the stack bytes per level.
template <class Rule, class Context>
[[gnu::noinline]] std::size_t bytes_per_level(const std::string& text, int levels) {
  Context context;
  lowest_address = 0;
  const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  EXPECT_TRUE(peg::parse<Rule>(text, context));
  EXPECT_NE(lowest_address, 0U);
  return (top - lowest_address) / static_cast<std::size_t>(levels);
}

constexpr int levels = peg::depth_limit::default_limit;

TEST(stack_depth, one_level_of_the_expression_grammar) {
  using grammar = peg_trees::expression_grammar<probing_build>;
  const std::string text =
      std::string(levels, '(') + "1" + std::string(static_cast<std::size_t>(levels), ')');
  const std::size_t bytes = bytes_per_level<grammar::expr, peg::tree_context>(text, levels);
  std::cout << "expression grammar: " << bytes << " bytes of stack per level\n";
  EXPECT_LE(bytes * levels, stack_budget);
}

TEST(stack_depth, one_level_of_the_json_grammar) {
  using grammar = peg_trees::json::json_grammar<probing_build>;
  const std::string text =
      std::string(levels, '[') + "1" + std::string(static_cast<std::size_t>(levels), ']');
  const std::size_t bytes = bytes_per_level<grammar::text, peg::tree_context>(text, levels);
  std::cout << "JSON grammar: " << bytes << " bytes of stack per level\n";
  EXPECT_LE(bytes * levels, stack_budget);
}

}  // namespace
