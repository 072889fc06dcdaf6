// The budgets of a parse: its steps (calls of peg::outlined), which end a grammar that
// backtracks without bound, and the bytes of its tree, which end a tree too large for its
// context's memory limit. Either ends the parse with a clean failure and the reason.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "peg/peg_tree.hpp"

namespace {

using peg::choice;
using peg::end_of_text;
using peg::one;
using peg::outlined;
using peg::seq;
using peg::star;

constexpr peg::rule_id s_id = 1;
constexpr peg::rule_id a_id = 2;
constexpr peg::rule_id item_id = 3;
constexpr peg::rule_id list_id = 4;

// S <- A 'x' / A 'y' / A ;  A <- '(' S ')' / 'a'. Every alternative of S runs A again from the
// same place, so a text nested d deep takes exponentially many calls. Counted by hand, with S(k)
// and A(k) the calls that one call at depth k makes, itself included: A(d) = 1 (the 'a'),
// A(k) = 1 + S(k + 1), S(k) = 1 + 3 A(k) = 4 + 3 S(k + 1), so S(0) = 6 * 3^d - 2. For "((a))"
// that is 52; the calls begin S@0 A@0 S@1 A@1 S@2 A@2 A@2 (offsets in bytes), and the last one
// is the A@2 of the third alternative at every depth.
template <class Build>
struct backtracking {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  struct s;
  struct a : node<a_id, choice<seq<one<'('>, outlined<s>, one<')'>>, one<'a'>>> {};
  struct s
      : node<s_id, choice<seq<outlined<a>, one<'x'>>, seq<outlined<a>, one<'y'>>, outlined<a>>> {};
  struct text : seq<outlined<s>, end_of_text> {};
};

std::string nested(std::size_t depth) {
  return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// The recognizer's context with a step budget.
struct counting_recognizer : peg::step_budget, peg::text_bound {};

struct outcome {
  bool matched;
  bool exceeded;
  std::ptrdiff_t offset;
  std::int64_t taken;
  bool tree_released;  // the tree is empty and every node is back in the pool
};

template <class Context>
bool released(const Context& context) {
  if constexpr (std::derived_from<Context, peg::tree_context>) {
    return context.root() == nullptr && context.allocated_count() == context.free_count();
  } else {
    return true;
  }
}

template <class Build, class Context>
outcome run(std::string_view text, std::int64_t base, std::int64_t per_byte) {
  Context context;
  context.set_step_budget(base, per_byte);
  const bool matched = peg::parse<typename backtracking<Build>::text>(text, context);
  return {matched, context.steps_exceeded(), context.steps_exceeded_offset(), context.steps_taken(),
          matched || released(context)};
}

using run_function = outcome (*)(std::string_view, std::int64_t, std::int64_t);

struct context_kind {
  const char* name;
  run_function run;
};

const context_kind context_kinds[] = {
    {"recognizer", run<peg::recognize, counting_recognizer>},
    {"parse_tree", run<peg::build_parse_tree, peg::tree_context>},
    {"syntax_tree", run<peg::build_syntax_tree, peg::tree_context>},
    {"trace", run<peg::build_parse_tree, peg::trace_context<>>},
};

struct budget_case {
  const char* name;
  std::int64_t base;
  std::int64_t per_byte;
  outcome expected;  // on "((a))", from the call order above
};

const budget_case budget_cases[] = {
    // All 52 calls fit.
    {"exactly_enough", 52, 0, {true, false, -1, 52, true}},
    // The 52nd call, the last A@2, is refused.
    {"one_step_short", 51, 0, {false, true, 2, 51, true}},
    {"no_step_at_all", 0, 0, {false, true, 0, 0, true}},
    // The second call, A@0, is refused.
    {"one_step", 1, 0, {false, true, 0, 1, true}},
    // The fifth call, S@2, is refused.
    {"four_steps", 4, 0, {false, true, 2, 4, true}},
    // The fifth call runs out at offset 2 and is granted 2 more, for the two bytes up to it;
    // the seventh, A@2 again, finds nothing more to grant at the same offset.
    {"four_steps_and_one_per_byte", 4, 1, {false, true, 2, 6, true}},
    // The third call, S@1, runs out and is granted one more; the fourth, A@1, is refused.
    {"two_steps_and_one_per_byte", 2, 1, {false, true, 1, 3, true}},
    // Negative values are taken as 0.
    {"negative_is_none", -5, -5, {false, true, 0, 0, true}},
};

class step_budget_test : public testing::TestWithParam<std::tuple<context_kind, budget_case>> {};

TEST_P(step_budget_test, refuses_the_call_past_the_budget_and_fails_cleanly) {
  const auto& [kind, c] = GetParam();
  const outcome got = kind.run(nested(2), c.base, c.per_byte);
  EXPECT_EQ(got.matched, c.expected.matched);
  EXPECT_EQ(got.exceeded, c.expected.exceeded);
  EXPECT_EQ(got.offset, c.expected.offset);
  EXPECT_EQ(got.taken, c.expected.taken);
  EXPECT_TRUE(got.tree_released);
}

INSTANTIATE_TEST_SUITE_P(table, step_budget_test,
                         testing::Combine(testing::ValuesIn(context_kinds),
                                          testing::ValuesIn(budget_cases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// 39 bytes nested 19 deep: 6 * 3^19 - 2, about 7 billion calls, which take many seconds. The
// default budget (2^20 steps and 64 per byte) ends the parse after at most 2^20 + 64 * 39 of
// them, at an offset of the text.
class default_budget_test : public testing::TestWithParam<context_kind> {};

TEST_P(default_budget_test, ends_exponential_backtracking) {
  const std::string text = nested(19);
  ASSERT_EQ(text.size(), 39U);
  const outcome got =
      GetParam().run(text, peg::step_budget::default_base, peg::step_budget::default_per_byte);
  EXPECT_FALSE(got.matched);
  EXPECT_TRUE(got.exceeded);
  EXPECT_GE(got.offset, 0);
  EXPECT_LE(got.offset, 39);
  EXPECT_GE(got.taken, std::int64_t{1} << 20);
  EXPECT_LE(got.taken, (std::int64_t{1} << 20) + std::int64_t{64 * 39});
  EXPECT_TRUE(got.tree_released);
}

INSTANTIATE_TEST_SUITE_P(contexts, default_budget_test, testing::ValuesIn(context_kinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(step_budget, defaults_and_a_budget_that_holds_for_every_parse) {
  peg::tree_context context;
  EXPECT_EQ(context.step_base(), std::int64_t{1} << 20);
  EXPECT_EQ(context.steps_per_byte(), 64);
  const std::string text = nested(2);
  EXPECT_TRUE(peg::parse<backtracking<peg::build_parse_tree>::text>(text, context));
  EXPECT_EQ(context.steps_taken(), 52);
  EXPECT_FALSE(context.steps_exceeded());
  context.clear();
  context.set_step_budget(51, 0);
  EXPECT_FALSE(peg::parse<backtracking<peg::build_parse_tree>::text>(text, context));
  EXPECT_FALSE(peg::parse<backtracking<peg::build_parse_tree>::text>(text, context));
  EXPECT_TRUE(context.steps_exceeded());
  context.set_unlimited_steps();
  EXPECT_TRUE(peg::parse<backtracking<peg::build_parse_tree>::text>(text, context));
  EXPECT_FALSE(context.steps_exceeded());
  EXPECT_EQ(context.steps_taken(), 52);
  // The largest values are taken as 2^62, so that granting per byte cannot overflow.
  context.clear();
  context.set_step_budget(std::numeric_limits<std::int64_t>::max(),
                          std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(context.step_base(), std::int64_t{1} << 62);
  EXPECT_EQ(context.steps_per_byte(), std::int64_t{1} << 62);
  EXPECT_TRUE(peg::parse<backtracking<peg::build_parse_tree>::text>(text, context));
  EXPECT_EQ(context.steps_taken(), 52);
}

// Per-byte steps at the largest value: with a base of 4, the fifth call (S@2) runs out two bytes
// in, where 2 * 2^62 steps would overflow the count; it is granted what the count can hold.
TEST(step_budget, grants_per_byte_without_overflow) {
  counting_recognizer context;
  context.set_step_budget(4, std::numeric_limits<std::int64_t>::max());
  const std::string text = nested(2);
  EXPECT_TRUE(peg::parse<backtracking<peg::recognize>::text>(text, context));
  EXPECT_EQ(context.steps_taken(), 52);
}

// The report pass has a budget of its own where its base context has none, and the report names
// it as the reason, at the offset of the refused call, with nothing expected.
TEST(step_budget, the_error_report_names_the_budget_where_it_ran_out) {
  using grammar = backtracking<peg::recognize>;
  const std::string text = nested(2);
  peg::error_context<> context;
  context.set_step_budget(4, 1);
  const peg::error_report report =
      peg::report_error<grammar::text>(text.c_str(), text.size(), context);
  EXPECT_EQ(report.reason, peg::error_reason::step_limit);
  EXPECT_EQ(report.offset, 2U);
  EXPECT_EQ(report.line, 1U);
  EXPECT_EQ(report.column, 3U);
  EXPECT_TRUE(report.expected.empty());
  EXPECT_EQ(peg::error_message(report), "the parse took more steps than its budget allows");

  // With the default budget, on the hostile text, the pass ends with the same reason.
  const std::string hostile = nested(19) + "z";
  peg::error_context<> fresh;
  const peg::error_report hit =
      peg::report_error<grammar::text>(hostile.c_str(), hostile.size(), fresh);
  EXPECT_EQ(hit.reason, peg::error_reason::step_limit);
  EXPECT_LE(hit.offset, 39U);

  // Within the budget, the text's own fault is reported: the 'z' where 'x', 'y' or the end was
  // expected.
  const std::string short_text = nested(2) + "z";
  peg::error_context<> enough;
  const peg::error_report fault =
      peg::report_error<grammar::text>(short_text.c_str(), short_text.size(), enough);
  EXPECT_EQ(fault.reason, peg::error_reason::missing_token);
  EXPECT_EQ(fault.offset, 5U);
  EXPECT_EQ(fault.expected, (std::vector<std::string>{"'x'", "'y'", "end of text"}));
}

// 'a'*: one leaf per 'a' under one list node, no node ever freed.
template <class Build>
struct items {
  struct item : Build::template leaf<item_id, one<'a'>> {};
  struct list : Build::template node<list_id, seq<star<item>, end_of_text>> {};
};
using item_list = items<peg::build_parse_tree>::list;

// A block of n nodes is a header of two words, the n nodes, and 64 nodes of spare storage behind
// them (for the prefetch); blocks of the default sizes hold 256 nodes, then 512.
constexpr std::size_t block_of(std::size_t nodes) {
  return 2 * sizeof(void*) + (nodes + 64) * sizeof(peg::tree_node);
}

struct memory_case {
  const char* name;
  peg::node_pool::block_sizes sizes;
  std::size_t leaves;  // the tree has one node more, the list
  std::size_t limit;
  bool matched;
};

const memory_case memory_cases[] = {
    {"four_single_blocks_fit", {1, 1}, 3, 4 * block_of(1), true},
    {"one_byte_short_of_the_fourth_block", {1, 1}, 3, 4 * block_of(1) - 1, false},
    {"no_memory_at_all", {1, 1}, 0, 0, false},
    {"first_block_full", {}, 255, block_of(256), true},
    {"one_node_past_the_first_block", {}, 256, block_of(256), false},
    {"second_block_full", {}, 767, block_of(256) + block_of(512), true},
    {"one_node_past_the_second_block", {}, 768, block_of(256) + block_of(512), false},
};

class memory_limit_test : public testing::TestWithParam<memory_case> {};

TEST_P(memory_limit_test, grants_blocks_up_to_the_limit_and_fails_cleanly_past_it) {
  const memory_case& c = GetParam();
  const std::string text(c.leaves, 'a');
  peg::tree_context context(c.sizes);
  context.set_memory_limit(c.limit);
  EXPECT_EQ(context.memory_limit(), c.limit);
  const bool matched = peg::parse<item_list>(text, context);
  EXPECT_EQ(matched, c.matched);
  EXPECT_EQ(context.memory_exceeded(), !c.matched);
  EXPECT_LE(context.memory_used(), c.limit);
  if (matched) {
    EXPECT_EQ(context.allocated_count(), static_cast<std::int32_t>(c.leaves + 1));
  } else {
    EXPECT_EQ(context.root(), nullptr);
    EXPECT_EQ(context.allocated_count(), context.free_count());
  }
  // Without the limit the same context builds the tree, and clear() gives its blocks back.
  context.set_memory_limit(peg::detail::byte_budget::unlimited);
  context.clear();
  EXPECT_EQ(context.memory_used(), 0U);
  EXPECT_TRUE(peg::parse<item_list>(text, context));
  EXPECT_FALSE(context.memory_exceeded());
}

INSTANTIATE_TEST_SUITE_P(table, memory_limit_test, testing::ValuesIn(memory_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A trace's storage counts towards the limit: the bytes that the plain build's blocks take
// leave the traced build of the same text no room for its trace.
TEST(memory_limit, counts_the_trace_of_a_trace_context) {
  const std::string text(100, 'a');
  peg::tree_context plain;
  ASSERT_TRUE(peg::parse<item_list>(text, plain));
  EXPECT_EQ(plain.memory_used(), block_of(256));

  peg::trace_context<> unlimited;
  ASSERT_TRUE(peg::parse<item_list>(text, unlimited));
  // 101 nodes, each at least an acquire and a link event.
  EXPECT_GE(unlimited.memory_used(),
            block_of(256) + std::size_t{2 * 101} * sizeof(peg::trace_event));

  peg::trace_context<> traced;
  traced.set_memory_limit(plain.memory_used());
  EXPECT_FALSE(peg::parse<item_list>(text, traced));
  EXPECT_TRUE(traced.memory_exceeded());
  EXPECT_EQ(traced.root(), nullptr);
  EXPECT_LE(traced.memory_used(), plain.memory_used());
}

// Without peg::parse the limit still holds, as memory running out.
TEST(memory_limit, reached_outside_of_a_parse_is_a_bad_alloc) {
  peg::tree_context context(peg::node_pool::block_sizes{1, 1});
  context.set_memory_limit(block_of(1));
  const char* const text = "aa";
  peg::cursor at = text;
  EXPECT_THROW(static_cast<void>(item_list::match(at, context)), std::bad_alloc);
  EXPECT_EQ(context.root(), nullptr);
}

}  // namespace
