// peg::entry_call: an entry rule that runs a recursive rule through its recursion point's
// function parses, counts depth and takes steps as the rule folded into it does.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "peg/peg_tree.hpp"

namespace {

using peg::choice;
using peg::end_of_text;
using peg::one;
using peg::outlined;
using peg::seq;

constexpr peg::rule_id value_id = 1;

// value <- 'x' / '[' value ']', a text nested d deep makes d calls of the recursion point, one
// per '[', the call for the k-th one (k from 1) made at offset k.
template <class Build>
struct nesting {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  struct value : node<value_id, choice<one<'x'>, seq<one<'['>, outlined<value>, one<']'>>>> {};
  struct folded : seq<value, end_of_text> {};
  struct shared : seq<peg::entry_call<value>, end_of_text> {};
};

struct outcome {
  bool matched;
  bool depth_exceeded;
  std::ptrdiff_t depth_offset;
  bool steps_exceeded;
  std::ptrdiff_t steps_offset;
  std::int64_t steps_taken;
  std::int32_t nodes;  // nodes in use after the parse
};

bool operator==(const outcome& a, const outcome& b) {
  return a.matched == b.matched && a.depth_exceeded == b.depth_exceeded &&
         a.depth_offset == b.depth_offset && a.steps_exceeded == b.steps_exceeded &&
         a.steps_offset == b.steps_offset && a.steps_taken == b.steps_taken && a.nodes == b.nodes;
}

void PrintTo(const outcome& o, std::ostream* out) {
  *out << "{matched " << o.matched << ", depth " << o.depth_exceeded << "@" << o.depth_offset
       << ", steps " << o.steps_exceeded << "@" << o.steps_offset << ", taken " << o.steps_taken
       << ", nodes " << o.nodes << "}";
}

struct entry_case {
  const char* name;
  std::string text;
  int limit;
  std::int64_t steps;  // the budget's base; no steps per byte
  outcome expected;
};

template <class Rule>
outcome run(const entry_case& c) {
  peg::tree_context context;
  context.set_limit(c.limit);
  context.set_step_budget(c.steps, 0);
  const bool matched = peg::parse<Rule>(std::string_view(c.text), context);
  return {matched,
          context.depth_exceeded(),
          context.depth_exceeded_offset(),
          context.steps_exceeded(),
          context.steps_exceeded_offset(),
          context.steps_taken(),
          context.allocated_count() - context.free_count()};
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + "x" + std::string(depth, ']');
}

// Counted by hand: a match keeps one node per value (d + 1); a refused call fails the parse and
// gives every node back.
const entry_case entry_cases[] = {
    {"flat_without_levels_or_steps", "x", 0, 0, {true, false, -1, false, -1, 0, 1}},
    {"one_level_at_a_limit_of_zero", "[x]", 0, 10, {false, true, 1, false, -1, 1, 0}},
    {"at_the_depth_limit", nested(3), 3, 10, {true, false, -1, false, -1, 3, 4}},
    {"one_past_the_depth_limit", nested(4), 3, 10, {false, true, 4, false, -1, 4, 0}},
    {"within_the_budget", nested(3), 10, 3, {true, false, -1, false, -1, 3, 4}},
    {"one_step_past_the_budget", nested(3), 10, 2, {false, false, -1, true, 3, 2, 0}},
    {"a_mismatch", "[y]", 10, 10, {false, false, -1, false, -1, 1, 0}},
};

class entry_call_test : public testing::TestWithParam<entry_case> {};

TEST_P(entry_call_test, counts_as_the_rule_folded_in) {
  const entry_case& c = GetParam();
  using parse_tree = nesting<peg::build_parse_tree>;
  EXPECT_EQ(run<parse_tree::folded>(c), c.expected);
  EXPECT_EQ(run<parse_tree::shared>(c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(table, entry_call_test, testing::ValuesIn(entry_cases),
                         [](const testing::TestParamInfo<entry_case>& info) {
                           return std::string(info.param.name);
                         });

// The recognizer's context counts depth alone.
TEST(entry_call, counts_no_level_in_a_recognizer) {
  using recognizer = nesting<peg::recognize>;
  for (const int limit : {0, 2}) {
    for (std::size_t depth = 0; depth <= 3; ++depth) {
      peg::recognizer_context context;
      context.set_limit(limit);
      const std::string text = nested(depth);
      EXPECT_EQ(peg::parse<recognizer::shared>(std::string_view(text), context),
                depth <= static_cast<std::size_t>(limit))
          << "limit " << limit << ", depth " << depth;
    }
  }
}

}  // namespace
