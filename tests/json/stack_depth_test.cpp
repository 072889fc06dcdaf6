// The stack that one level of recursion takes in the expression and JSON grammars, and that the
// default depth limit keeps every build, every traced build and every error report's pass far
// inside an 8 MB stack and the playground's 5 MB one.
// A probe at the start of every leaf notes the lowest stack address the parse reached; the
// difference from where the parse began, over the levels, is the cost of a level.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

#include "grammar/expression_grammar.hpp"
#include "json/json_grammar.hpp"
#include "peg/error_report.hpp"
#include "peg/peg_tree.hpp"
#include "peg/trace.hpp"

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

// The recognizer's policy with the probe before every leaf's body, for the report pass.
struct probing_recognize : peg::recognize {
  template <peg::rule_id Id, class Body>
  using leaf = peg::seq<stack_probe, Body>;
};

template <class Context>
constexpr bool reports_errors = requires {
  typename Context::base_context;
};

// Parses `levels` nested levels around one leaf, or runs the report pass over them with an error
// context, and returns the stack bytes per level.
template <class Rule, class Context>
[[gnu::noinline]] std::size_t bytes_per_level(const std::string& text, int levels) {
  Context context;
  lowest_address = 0;
  const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if constexpr (reports_errors<Context>) {
    // A text of the grammar is reported as failing at its end, for want of more.
    const peg::error_report report = peg::report_error<Rule>(text, context);
    EXPECT_EQ(report.offset, text.size());
    EXPECT_EQ(report.reason, peg::error_reason::missing_token);
  } else {
    EXPECT_TRUE(peg::parse<Rule>(text, context));
  }
  EXPECT_NE(lowest_address, 0U);
  return (top - lowest_address) / static_cast<std::size_t>(levels);
}

constexpr int levels = peg::depth_limit::default_limit;

const std::string nested_expression =
    std::string(levels, '(') + "1" + std::string(static_cast<std::size_t>(levels), ')');
const std::string nested_json =
    std::string(levels, '[') + "1" + std::string(static_cast<std::size_t>(levels), ']');

TEST(stack_depth, one_level_of_the_expression_grammar) {
  using grammar = peg_trees::expression_grammar<probing_build>;
  const std::size_t bytes =
      bytes_per_level<grammar::expr, peg::tree_context>(nested_expression, levels);
  std::cout << "expression grammar: " << bytes << " bytes of stack per level\n";
  EXPECT_LE(bytes * levels, stack_budget);
}

TEST(stack_depth, one_level_of_the_json_grammar) {
  using grammar = peg_trees::json::json_grammar<probing_build>;
  const std::size_t bytes = bytes_per_level<grammar::text, peg::tree_context>(nested_json, levels);
  std::cout << "JSON grammar: " << bytes << " bytes of stack per level\n";
  EXPECT_LE(bytes * levels, stack_budget);
}

// A traced build records in every rule, and the report pass observes every terminal and rule:
// both add to a level's frame.
TEST(stack_depth, one_level_of_a_traced_build) {
  using traced = peg::trace_context<peg::tree_context>;
  const std::size_t expression =
      bytes_per_level<peg_trees::expression_grammar<probing_build>::expr, traced>(nested_expression,
                                                                                  levels);
  const std::size_t json =
      bytes_per_level<peg_trees::json::json_grammar<probing_build>::text, traced>(nested_json,
                                                                                  levels);
  std::cout << "traced builds: " << expression << " (expression), " << json
            << " (JSON) bytes of stack per level\n";
  EXPECT_LE(expression * levels, stack_budget);
  EXPECT_LE(json * levels, stack_budget);
}

TEST(stack_depth, one_level_of_a_report_pass) {
  using reporting = peg::error_context<>;
  const std::size_t expression =
      bytes_per_level<peg_trees::expression_grammar<probing_recognize>::expr, reporting>(
          nested_expression, levels);
  const std::size_t json =
      bytes_per_level<peg_trees::json::json_grammar<probing_recognize>::text, reporting>(
          nested_json, levels);
  std::cout << "report passes: " << expression << " (expression), " << json
            << " (JSON) bytes of stack per level\n";
  EXPECT_LE(expression * levels, stack_budget);
  EXPECT_LE(json * levels, stack_budget);
}

}  // namespace
