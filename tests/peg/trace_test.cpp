#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "grammar/expression_grammar.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/spacing.hpp"
#include "json/json.hpp"
#include "json/json_grammar.hpp"
#include "peg/peg_tree.hpp"
#include "peg/trace.hpp"
#include "tree_dump.hpp"

namespace {

// A tree as text, "#rule[begin,end)(children) sibling...", from the real nodes and from a
// replay, with every rule by its id.
constexpr std::span<const peg_trees::testing::dump_name> by_id;

template <class Node>
std::string dump(const Node* node, const char* text) {
  return peg_trees::testing::dump_chain(node, text, by_id);
}

std::string dump(const peg::trace_replay& replay, std::int32_t number) {
  return peg_trees::testing::dump_chain(replay, number, by_id);
}

// The pool's free list from its head, as the trace numbers its nodes: the pool hands its free
// nodes out head first. Empties the free list.
template <class Context>
std::vector<std::int32_t> take_free_list(Context& context) {
  std::vector<std::int32_t> numbers;
  const std::int32_t count = context.free_count();
  numbers.reserve(static_cast<std::size_t>(count));
  auto& pool = peg::detail::tree_access::pool(context);
  // The span, empty at the start of the pool's text, is not read.
  const char* const at = pool.text();
  for (std::int32_t i = 0; i < count; ++i) {
    numbers.push_back(context.node_number(pool.acquire_node(0, at, at)));
  }
  return numbers;
}

// Replays the trace of a finished build and compares the result with the context's tree and
// pool: the tree, the counts, and the free list in its order.
template <class Context>
void expect_replay_matches(Context& context, const char* text) {
  peg::trace_replay replay;
  ASSERT_TRUE(replay.apply_all(context.trace()));
  EXPECT_EQ(dump(replay, replay.root()), dump(context.root(), text));
  EXPECT_EQ(replay.allocated_count(), context.allocated_count());
  EXPECT_EQ(replay.free_count(), context.free_count());
  EXPECT_EQ(replay.free_list(), take_free_list(context));
}

// The expression grammar's node names as the console's table gives them; the operator leaf has
// none and prints as its number.
struct rule_name {
  peg::rule_id rule_id;
  const char* name;
};
constexpr rule_name expression_names[] = {{peg_trees::atom_id, "atom"},
                                          {peg_trees::mexpr_id, "mexpr"},
                                          {peg_trees::expr_id, "expr"},
                                          {peg_trees::int_id, "int"}};

using expression_parse = peg_trees::parse_tree_grammar;
using expression_syntax = peg_trees::syntax_tree_grammar;
struct whole_text : peg::seq<expression_syntax::expr, peg_trees::spacing, peg::end_of_text> {};

// Each entry rule on texts that end in every way: a match, a failure after partial steps and
// nested rollbacks, a failure at the first byte, and runs of several expressions.
struct expression_case {
  const char* name;
  const char* text;
};

class expression_replay : public ::testing::TestWithParam<expression_case> {};

TEST_P(expression_replay, parse_and_syntax_trees_and_pools_equal_the_builds) {
  const char* const text = GetParam().text;
  {
    peg::trace_context<> context;
    peg::cursor at = text;
    peg::parse<expression_parse::expression_list>(at, context);
    expect_replay_matches(context, text);
  }
  {
    peg::trace_context<> context;
    peg::cursor at = text;
    peg::parse<expression_syntax::expression_list>(at, context);
    expect_replay_matches(context, text);
  }
  {
    // The whole text, whose entry rolls back an expression followed by more.
    peg::trace_context<> context;
    peg::cursor at = text;
    peg::parse<whole_text>(at, context);
    expect_replay_matches(context, text);
  }
}

INSTANTIATE_TEST_SUITE_P(texts, expression_replay,
                         ::testing::Values(expression_case{"one_integer", "7"},
                                           expression_case{"nested", "2*(3+5)-((4))*12"},
                                           expression_case{"operand_missing_after_steps", "1+2*3*"},
                                           expression_case{"unclosed_parenthesis", "(1+(2*3)+(4"},
                                           expression_case{"rejected_at_first_byte", ")"},
                                           expression_case{"several_expressions",
                                                           "1+2 (3) 4*5*6 7+"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole trace of the smallest text, derived by hand from the grammar: in the parse tree
// every rule keeps its node; in the syntax tree each node of one child folds, and the free list
// holds the folded children, the last one at its head.
TEST(trace, events_of_one_integer_in_both_trees) {
  const char text[] = "7";
  const auto trace_of = [&](auto grammar) {
    peg::trace_context<> context;
    peg::cursor at = text;
    EXPECT_TRUE(peg::parse<typename decltype(grammar)::expr>(at, context));
    std::ostringstream out;
    peg::print_trace(out, context.trace(), expression_names);
    return out.str();
  };
  const std::string opening =
      "enter node expr @0\n"
      "acquire #0 expr @0-0 new [allocated 1 free 0]\n"
      "link #0 top first\n"
      "enter node mexpr @0\n"
      "acquire #1 mexpr @0-0 new [allocated 2 free 0]\n"
      "link #1 under #0 first\n"
      "enter node atom @0\n"
      "acquire #2 atom @0-0 new [allocated 3 free 0]\n"
      "link #2 under #1 first\n"
      "enter leaf int @0\n"
      "acquire #3 int @0-1 new [allocated 4 free 0]\n"
      "link #3 under #2 first\n"
      "match leaf int @0-1\n";
  EXPECT_EQ(trace_of(expression_parse{}), opening +
                                              "keep #2 @0-1\n"
                                              "match node atom @0-1\n"
                                              "keep #1 @0-1\n"
                                              "match node mexpr @0-1\n"
                                              "keep #0 @0-1\n"
                                              "match node expr @0-1\n");
  EXPECT_EQ(trace_of(expression_syntax{}), opening +
                                               "keep #2 @0-1\n"
                                               "fold #2 takes #3 [allocated 4 free 1]\n"
                                               "match node atom @0-1\n"
                                               "keep #1 @0-1\n"
                                               "fold #1 takes #2 [allocated 4 free 2]\n"
                                               "match node mexpr @0-1\n"
                                               "keep #0 @0-1\n"
                                               "fold #0 takes #1 [allocated 4 free 3]\n"
                                               "match node expr @0-1\n");
}

// A failed step: after "1", the step "+" links the operator leaf, then its operand fails at the
// blank, with nested rollbacks of the operand's own nodes; the step's rollback releases the
// leaf. The list then tries a second expression at the "+", whose first node reuses the leaf
// from the head of the free list, and fails there in turn.
TEST(trace, a_failed_step_is_rolled_back_and_its_node_reused) {
  const char text[] = "1+ 2";
  peg::trace_context<> context;
  peg::cursor at = text;
  ASSERT_TRUE(peg::parse<expression_parse::expression_list>(at, context));
  std::ostringstream out;
  peg::print_trace(out, context.trace(), expression_names);
  const std::string printed = out.str();
  EXPECT_NE(printed.find("enter leaf -100 @1\n"
                         "acquire #4 -100 @1-2 new [allocated 5 free 0]\n"
                         "link #4 under #0 after #1\n"
                         "match leaf -100 @1-2\n"
                         "enter node mexpr @2\n"
                         "acquire #5 mexpr @2-2 new [allocated 6 free 0]\n"
                         "link #5 under #0 after #4\n"
                         "enter node atom @2\n"
                         "acquire #6 atom @2-2 new [allocated 7 free 0]\n"
                         "link #6 under #5 first\n"
                         "enter leaf int @2\n"
                         "fail leaf int @2\n"
                         "rollback #6: #6 [allocated 7 free 1]\n"
                         "fail node atom @2\n"
                         "rollback #5: #5 [allocated 7 free 2]\n"
                         "fail node mexpr @2\n"
                         "rollback #4: #4 [allocated 7 free 3]\n"
                         "keep #0 @0-1\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("keep #0 @0-1\n"
                         "match node expr @0-1\n"
                         "enter node expr @1\n"
                         "acquire #4 expr @1-1 reused [allocated 7 free 2]\n"
                         "link #4 top after #0\n"),
            std::string::npos)
      << printed;
  expect_replay_matches(context, text);
}

// A look-ahead over a rule with a node builds that node and releases it, matched or not.
template <class Build>
struct look_ahead_grammar {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;

  struct digit : leaf<1, peg::ranges<'0', '9'>> {};
  struct pair : node<2, peg::seq<digit, digit>> {};
  struct text : node<3, peg::seq<peg::at<pair>, digit, peg::not_at<pair>, peg::star<digit>>> {};
};

TEST(trace, look_aheads_release_what_they_built) {
  const char text[] = "12";
  peg::trace_context<> context;
  peg::cursor at = text;
  ASSERT_TRUE(peg::parse<look_ahead_grammar<peg::build_parse_tree>::text>(at, context));
  std::ostringstream out;
  peg::print_trace(out, context.trace());
  const std::string printed = out.str();
  // &pair at 0 matches "12": the pair and its two digits go, children first.
  EXPECT_NE(printed.find("match node 2 @0-2\n"
                         "rollback #1: #2 #3 #1 [allocated 4 free 3]\n"
                         "enter leaf 1 @0\n"
                         "acquire #1 1 @0-1 reused [allocated 4 free 2]\n"),
            std::string::npos)
      << printed;
  // !pair at 1 fails to match "2": the pair's own rollback, nothing left for the look-ahead's.
  EXPECT_NE(printed.find("rollback #3: #2 #3 [allocated 4 free 2]\n"
                         "fail node 2 @1\n"
                         "enter leaf 1 @1\n"
                         "acquire #3 1 @1-2 reused [allocated 4 free 1]\n"),
            std::string::npos)
      << printed;
  expect_replay_matches(context, text);
}

// JSON: deep nesting, folds of one-element arrays, and UTF-8 look-aheads in leaves.
struct json_case {
  const char* name;
  const char* text;
};

class json_replay : public ::testing::TestWithParam<json_case> {};

TEST_P(json_replay, syntax_tree_and_pool_equal_the_build) {
  const char* const text = GetParam().text;
  peg::trace_context<peg_trees::json::tree_context> context;
  peg::parse<peg_trees::json::json_grammar<peg::build_syntax_tree>::text>(text, context);
  expect_replay_matches(context, text);
}

INSTANTIATE_TEST_SUITE_P(
    texts, json_replay,
    ::testing::Values(json_case{"document", R"({"a": [1, [2], [[3]]], "b": {"c": "\u00e9"}})"},
                      json_case{"one_element_chain", "[[[[{\"k\": [true]}]]]]"},
                      json_case{"utf8_string", "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]"},
                      json_case{"rejected_inside", "[1, {\"a\": [2, 3}]"},
                      json_case{"trailing_text", "[1] 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The replay refuses events that contradict its state, so that a trace missing a step shows.
// The tests that build no node, recorded through the filter: the parentheses and the end of the
// text, derived by hand from the grammar. Where the integer alternative of an atom matches, no
// parenthesis is tried; the operators that the repetitions test are not named.
struct terminal_case {
  const char* name;
  const char* text;
  bool matched;
  const char* terminals;  // the terminal events, in order
};

class expression_terminals : public ::testing::TestWithParam<terminal_case> {};

TEST_P(expression_terminals, are_recorded_where_the_filter_names_them) {
  const terminal_case& c = GetParam();
  peg::trace_filter filter;
  filter.include<peg::one<'('>>().include<peg::one<')'>>().include<peg::end_of_text>();
  peg::trace_context<> context;
  context.set_trace_filter(filter);
  peg::cursor at = c.text;
  EXPECT_EQ(peg::parse<whole_text>(at, context), c.matched);
  peg::trace_replay replay;
  EXPECT_TRUE(replay.apply_all(context.trace()));
  std::ostringstream out;
  peg::print_trace(out, context.trace(), expression_names);
  std::string terminals;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" terminal ") != std::string::npos) {
      terminals += line + '\n';
    }
  }
  EXPECT_EQ(terminals, c.terminals);
}

INSTANTIATE_TEST_SUITE_P(texts, expression_terminals,
                         ::testing::Values(terminal_case{"parenthesised", "(1)", true,
                                                         "match terminal '(' @0-1\n"
                                                         "match terminal ')' @2-3\n"
                                                         "match terminal end of text @3-3\n"},
                                           terminal_case{"unclosed", "(1", false,
                                                         "match terminal '(' @0-1\n"
                                                         "fail terminal ')' @2\n"},
                                           terminal_case{"text_after_the_expression", "1)", false,
                                                         "fail terminal end of text @1\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(trace_replay, rejects_events_that_could_not_have_happened) {
  const char text[] = "1+2";
  peg::trace_context<> context;
  peg::cursor at = text;
  ASSERT_TRUE(peg::parse<expression_syntax::expr>(at, context));
  const peg::build_trace& trace = context.trace();
  ASSERT_GT(trace.events().size(), 4U);

  // Every prefix applies; the same acquire twice, or a link into a taken place, does not.
  peg::trace_replay replay;
  for (const peg::trace_event& event : trace.events()) {
    ASSERT_TRUE(replay.apply(trace, event));
  }
  const peg::trace_event& acquire = trace.events()[1];
  ASSERT_EQ(acquire.step, peg::trace_step::acquire);
  peg::trace_replay twice;
  ASSERT_TRUE(twice.apply(trace, acquire));
  EXPECT_FALSE(twice.apply(trace, acquire));

  peg::trace_replay relinked;
  ASSERT_TRUE(relinked.apply(trace, trace.events()[1]));
  ASSERT_TRUE(relinked.apply(trace, trace.events()[2]));
  EXPECT_FALSE(relinked.apply(trace, trace.events()[2]));

  // A fold whose node is not the only child's parent.
  peg::trace_event fold;
  fold.step = peg::trace_step::fold;
  fold.node = 1;
  fold.child = 0;
  EXPECT_FALSE(replay.apply(trace, fold));
}

// What a sink is given: every event, and per event the nodes it released.
struct streamed_events {
  std::vector<peg::trace_event> events;
  std::vector<std::vector<std::int32_t>> released;

  void take(const peg::trace_event& event, std::span<const std::int32_t> nodes) {
    events.push_back(event);
    released.emplace_back(nodes.begin(), nodes.end());
  }
};

// Every field of an event, for comparisons.
auto fields(const peg::trace_event& e) {
  return std::tuple(e.step, e.leaf, e.reused, e.rule, e.begin, e.end, e.node, e.parent, e.previous,
                    e.child, e.released_first, e.released_count, e.item, e.name);
}

std::vector<std::int32_t> released_by(const peg::build_trace& trace,
                                      const peg::trace_event& event) {
  if (event.step != peg::trace_step::rollback) {
    return {};
  }
  const auto nodes = trace.released_nodes(event);
  return {nodes.begin(), nodes.end()};
}

// The same build twice, recorded and streamed to a sink: the sink gets the recorded events one
// for one, field for field, with each rollback's nodes, and the streamed context keeps no
// events. Then the build once more, written as it runs and read back line by line into a
// replay, which ends with the context's tree, counts and free list.
template <class Rule, class Context, class Names>
void expect_streams_equal_the_recording(const char* text, const peg::trace_filter& filter,
                                        const Names& names) {
  Context recorded;
  recorded.set_trace_filter(filter);
  peg::cursor recorded_at = text;
  const bool matched = peg::parse<Rule>(recorded_at, recorded);
  const peg::build_trace& trace = recorded.trace();
  ASSERT_FALSE(trace.events().empty());

  streamed_events stream;
  Context streamed;
  streamed.set_trace_filter(filter);
  streamed.set_trace_sink(peg::trace_sink::to(stream));
  peg::cursor streamed_at = text;
  EXPECT_EQ(peg::parse<Rule>(streamed_at, streamed), matched);
  EXPECT_EQ(streamed_at, recorded_at);
  EXPECT_TRUE(streamed.trace().events().empty());
  ASSERT_EQ(stream.events.size(), trace.events().size());
  for (std::size_t i = 0; i < stream.events.size(); ++i) {
    EXPECT_EQ(fields(stream.events[i]), fields(trace.events()[i])) << "event " << i;
    EXPECT_EQ(stream.released[i], released_by(trace, trace.events()[i])) << "event " << i;
  }
  EXPECT_EQ(dump(streamed.root(), text), dump(recorded.root(), text));

  // Written while the build runs, by a writer that is the sink, and replayed live beside it.
  std::ostringstream written;
  peg::trace_writer<Names> writer(written, names);
  Context replayed;
  replayed.set_trace_filter(filter);
  replayed.set_trace_sink(peg::trace_sink::to(writer));
  peg::cursor replayed_at = text;
  EXPECT_EQ(peg::parse<Rule>(replayed_at, replayed), matched);
  std::ostringstream printed;
  peg::print_trace(printed, trace, names);
  EXPECT_EQ(written.str(), printed.str());

  std::istringstream in(written.str());
  peg::trace_reader<Names> reader(in, names);
  peg::trace_replay replay;
  std::size_t read = 0;
  while (reader.next()) {
    ASSERT_TRUE(replay.apply(reader.event(), reader.released())) << reader.line();
    ++read;
  }
  EXPECT_FALSE(reader.failed()) << reader.line();
  EXPECT_EQ(read, trace.events().size());
  EXPECT_EQ(dump(replay, replay.root()), dump(replayed.root(), text));
  EXPECT_EQ(replay.allocated_count(), replayed.allocated_count());
  EXPECT_EQ(replay.free_count(), replayed.free_count());
  EXPECT_EQ(replay.free_list(), take_free_list(replayed));
}

struct stream_case {
  const char* name;
  const char* text;
};

class streamed_expression_trace : public ::testing::TestWithParam<stream_case> {};

// With and without the terminals and a rule without a node that the filter adds.
TEST_P(streamed_expression_trace, equals_the_recorded_trace) {
  const char* const text = GetParam().text;
  peg::trace_filter filter;
  filter.include<peg::one<'('>>().include<peg::end_of_text>().include_rule<peg_trees::spacing>();
  for (const peg::trace_filter& chosen : {peg::trace_filter{}, filter}) {
    expect_streams_equal_the_recording<expression_parse::expression_list, peg::trace_context<>>(
        text, chosen, expression_names);
    expect_streams_equal_the_recording<whole_text, peg::trace_context<>>(text, chosen,
                                                                         expression_names);
  }
}

INSTANTIATE_TEST_SUITE_P(texts, streamed_expression_trace,
                         ::testing::Values(stream_case{"one_integer", "7"},
                                           stream_case{"nested", "2*(3+5)-((4))*12"},
                                           stream_case{"operand_missing", "1+2*3*"},
                                           stream_case{"unclosed", "(1+(2*3)+(4"},
                                           stream_case{"rejected_at_first_byte", ")"},
                                           stream_case{"several", "1+2 (3) 4*5*6 7+"}),
                         [](const auto& info) { return std::string(info.param.name); });

class streamed_json_trace : public ::testing::TestWithParam<stream_case> {};

// The compact nodes of JSON's context, with its folds, look-aheads and rollbacks.
TEST_P(streamed_json_trace, equals_the_recorded_trace) {
  using json_text = peg_trees::json::json_grammar<peg::build_syntax_tree>::text;
  peg::trace_filter terminals;
  terminals.terminals = true;
  for (const peg::trace_filter& chosen : {peg::trace_filter{}, terminals}) {
    expect_streams_equal_the_recording<json_text,
                                       peg::trace_context<peg_trees::json::tree_context>>(
        GetParam().text, chosen, by_id);
  }
}

INSTANTIATE_TEST_SUITE_P(
    texts, streamed_json_trace,
    ::testing::Values(stream_case{"document", R"({"a": [1, [2], [[3]]], "b": {"c": "\u00e9"}})"},
                      stream_case{"one_element_chain", "[[[[{\"k\": [true]}]]]]"},
                      stream_case{"utf8_string", "[\"\xc3\xa9\xe2\x82\xac\"]"},
                      stream_case{"rejected_inside", "[1, {\"a\": [2, 3}]"},
                      stream_case{"trailing_text", "[1] 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A grammar loaded at run time numbers its terminals and names its rules without a node by id:
// the writer spells such a terminal with the speller it is given and names such a rule from its
// table, as a node rule. Each event and the line it gives, written by hand.
struct numbered_case {
  const char* name;
  peg::trace_step step;
  std::int32_t rule;  // the terminal's number, or the rule's id
  std::size_t begin;
  std::size_t end;
  const char* line;
};

// Terminal 7 is "'('", terminal 9 "\"true\"", any other "?N".
void spell_numbered(const void* /*target*/, std::int32_t number, std::string& out) {
  out += number == 7 ? "'('" : number == 9 ? "\"true\"" : "?" + std::to_string(number);
}

class numbered_events : public ::testing::TestWithParam<numbered_case> {};

TEST_P(numbered_events, are_written_with_the_speller_and_the_names) {
  const numbered_case& c = GetParam();
  peg::trace_event event;
  event.step = c.step;
  event.rule = c.rule;
  event.begin = c.begin;
  event.end = c.end;
  std::ostringstream out;
  peg::trace_writer<decltype(expression_names)> writer(
      out, expression_names, peg::terminal_speller{nullptr, spell_numbered});
  writer.take(event, {});
  EXPECT_EQ(out.str(), std::string(c.line) + '\n');
}

INSTANTIATE_TEST_SUITE_P(
    events, numbered_events,
    ::testing::Values(numbered_case{"terminal_match", peg::trace_step::terminal_match, 7, 2, 3,
                                    "match terminal '(' @2-3"},
                      numbered_case{"terminal_fail_at_once", peg::trace_step::terminal_fail, 7, 4,
                                    4, "fail terminal '(' @4"},
                      numbered_case{"terminal_fail_with_reach", peg::trace_step::terminal_fail, 9,
                                    4, 6, "fail terminal \"true\" @4-6"},
                      numbered_case{"another_terminal", peg::trace_step::terminal_match, 12, 0, 0,
                                    "match terminal ?12 @0-0"},
                      numbered_case{"rule_enter", peg::trace_step::rule_enter, peg_trees::mexpr_id,
                                    3, 3, "enter rule mexpr @3"},
                      numbered_case{"rule_match", peg::trace_step::rule_match, peg_trees::int_id, 3,
                                    5, "match rule int @3-5"},
                      numbered_case{"rule_fail", peg::trace_step::rule_fail, peg_trees::expr_id, 1,
                                    1, "fail rule expr @1"},
                      numbered_case{"rule_without_a_name", peg::trace_step::rule_enter, -3, 0, 0,
                                    "enter rule -3 @0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A written line read back: the fields it gives, derived from the line by hand (every field
// not listed keeps its default), or a line that is not an event.
struct read_case {
  const char* name;
  const char* line;
  bool read;
  peg::trace_event event;
  std::vector<std::int32_t> released;
};

peg::trace_event event_of(peg::trace_step step, std::size_t begin, std::size_t end,
                          std::int32_t node = peg::no_node) {
  peg::trace_event event;
  event.step = step;
  event.begin = begin;
  event.end = end;
  event.node = node;
  return event;
}

std::vector<read_case> read_cases() {
  using peg::trace_step;
  std::vector<read_case> cases;
  const auto add = [&](const char* name, const char* line, peg::trace_event event,
                       std::vector<std::int32_t> released = {}) {
    cases.push_back({name, line, true, event, std::move(released)});
  };
  peg::trace_event e = event_of(trace_step::enter, 3, 3);
  e.rule = peg_trees::mexpr_id;
  add("enter_node", "enter node mexpr @3", e);
  e = event_of(trace_step::match, 0, 1);
  e.rule = peg_trees::int_id;
  e.leaf = true;
  add("match_leaf", "match leaf int @0-1", e);
  e = event_of(trace_step::fail, 1, 1);
  e.rule = -100;
  e.leaf = true;
  add("fail_leaf_by_number", "fail leaf -100 @1", e);
  e = event_of(trace_step::acquire, 1, 1, 4);
  e.rule = peg_trees::expr_id;
  e.reused = true;
  add("acquire_reused", "acquire #4 expr @1-1 reused [allocated 7 free 2]", e);
  e = event_of(trace_step::acquire, 0, 2, 0);
  e.rule = peg_trees::atom_id;
  add("acquire_new", "acquire #0 atom @0-2 new [allocated 1 free 0]", e);
  e = event_of(trace_step::link, 0, 0, 4);
  e.parent = 0;
  e.previous = 1;
  add("link_after", "link #4 under #0 after #1", e);
  e = event_of(trace_step::link, 0, 0, 3);
  e.parent = 2;
  add("link_under", "link #3 under #2 first", e);
  add("link_top", "link #0 top first", event_of(trace_step::link, 0, 0, 0));
  add("keep", "keep #2 @0-15", event_of(trace_step::keep, 0, 15, 2));
  e = event_of(trace_step::fold, 0, 0, 1);
  e.child = 2;
  add("fold", "fold #1 takes #2 [allocated 4 free 2]", e);
  add("splice", "splice #5 [allocated 8 free 3]", event_of(trace_step::splice, 0, 0, 5));
  add("drop", "drop #6 [allocated 8 free 4]", event_of(trace_step::drop, 0, 0, 6));
  e = event_of(trace_step::rollback, 0, 0, 1);
  e.released_count = 3;
  add("rollback", "rollback #1: #2 #3 #1 [allocated 4 free 3]", e, {2, 3, 1});
  add("terminal_match", "match terminal '(' @0-1", event_of(trace_step::terminal_match, 0, 1));
  add("terminal_fail_with_reach", "fail terminal \"true\" @4-6",
      event_of(trace_step::terminal_fail, 4, 6));
  add("terminal_with_blanks", "match terminal end of text @3-3",
      event_of(trace_step::terminal_match, 3, 3));
  add("terminal_fail", "fail terminal ')' @2", event_of(trace_step::terminal_fail, 2, 2));
  add("rule_enter", "enter rule spacing @3", event_of(trace_step::rule_enter, 3, 3));
  add("rule_match", "match rule spacing @3-5", event_of(trace_step::rule_match, 3, 5));
  for (const auto& [name, line] : std::initializer_list<std::pair<const char*, const char*>>{
           {"unknown_origin", "acquire #3 expr @0-1 old [allocated 4 free 0]"},
           {"unknown_place", "link #3 beside #2 first"},
           {"node_not_a_number", "keep #x @0-1"},
           {"rollback_without_colon", "rollback #5 #6 [allocated 7 free 2]"},
           {"counts_missing", "fold #1 takes #2"},
           {"unknown_rule_name", "match node term @0-1"},
           {"match_without_end", "match node expr @0"},
           {"trailing_text", "keep #2 @0-1 more"},
           {"unknown_step", "shift #1"},
           {"empty", ""}}) {
    cases.push_back({name, line, false, {}, {}});
  }
  return cases;
}

class trace_reading : public ::testing::TestWithParam<read_case> {};

TEST_P(trace_reading, gives_the_event_of_a_written_line) {
  const read_case& c = GetParam();
  // The line, then one that always reads, so that a failure is seen to stop the reading.
  std::istringstream in(std::string(c.line) + "\nlink #0 top first\n");
  peg::trace_reader reader(in, peg_trees::testing::expression_names);
  ASSERT_EQ(reader.next(), c.read);
  EXPECT_EQ(reader.failed(), !c.read);
  if (!c.read) {
    EXPECT_FALSE(reader.next());
    return;
  }
  EXPECT_EQ(fields(reader.event()), fields(c.event));
  EXPECT_EQ(std::vector<std::int32_t>(reader.released().begin(), reader.released().end()),
            c.released);
  ASSERT_TRUE(reader.next());
  EXPECT_TRUE(reader.released().empty());
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.failed());
}

INSTANTIATE_TEST_SUITE_P(lines, trace_reading, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Nodes numbered from the pool's blocks, whatever their sizes: one node per block (each its own
// allocation, at addresses in no order), two, and the default doubling ones.
TEST(trace, numbers_nodes_in_blocks_of_every_size) {
  const char text[] = "2*(3+5)-((4))*12 (1+(2*3)+(4 7";
  for (const peg::node_pool::block_sizes sizes :
       {peg::node_pool::block_sizes{1, 1}, peg::node_pool::block_sizes{2, 2},
        peg::node_pool::block_sizes{}}) {
    peg::trace_context<> context(sizes);
    peg::cursor at = text;
    ASSERT_TRUE(peg::parse<expression_parse::expression_list>(at, context));
    expect_replay_matches(context, text);
  }
}

// A sink that throws ends the build there, at the first event or later, with the exception it
// threw (what json_tree relies on to stop at a failed write); nothing is recorded meanwhile.
TEST(trace_sink, that_throws_ends_the_build) {
  struct refusing {
    std::size_t left;
    void take(const peg::trace_event& /*event*/, std::span<const std::int32_t> /*released*/) {
      if (left-- == 0) {
        throw std::runtime_error("refused");
      }
    }
  };
  const char text[] = "2*(3+5)-((4))*12";
  for (const std::size_t events : {0U, 1U, 7U, 40U}) {
    refusing sink{events};
    peg::trace_context<> context;
    context.set_trace_sink(peg::trace_sink::to(sink));
    peg::cursor at = text;
    EXPECT_THROW(peg::parse<whole_text>(at, context), std::runtime_error) << events;
    EXPECT_TRUE(context.trace().events().empty());
  }
}

}  // namespace
