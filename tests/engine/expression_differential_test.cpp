// The console's expression grammar written as text (grammars/expression.peg) against the
// compiled one (grammar/expression_grammar.hpp): on the inputs of the console's transcripts, on
// nesting around the depth limit and on 10,000 random texts, both builds of both engines give
// the same verdicts, trees, pool counts, free lists, traces and error reports.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_record.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "grammar/expression_grammar.hpp"
#include "grammar/rule_ids.hpp"
#include "peg/error_report.hpp"
#include "peg/parse.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace testing_support = peg_trees::testing;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const engine::grammar& text_grammar() {
  static const engine::load_result loaded =
      engine::load(read_file(std::filesystem::path(PEG_TREES_GRAMMARS_DIR) / "expression.peg"));
  return *loaded.loaded;
}

// Both grammars' names for their node kinds; the text's two operator leaves are the compiled
// grammar's one.
std::string compiled_name(peg::rule_id id) {
  switch (id) {
    case peg_trees::atom_id:
      return "atom";
    case peg_trees::mexpr_id:
      return "mexpr";
    case peg_trees::expr_id:
      return "expr";
    case peg_trees::int_id:
      return "int";
    case peg_trees::operator_id:
      return "op";
    default:
      return "?";
  }
}

std::string text_name(peg::rule_id id) {
  const std::string& name = text_grammar().rules.at(static_cast<std::size_t>(id)).name;
  return name == "add_op" || name == "mul_op" ? "op" : name;
}

peg::trace_filter every_terminal() {
  peg::trace_filter filter;
  filter.terminals = true;
  return filter;
}

template <class Grammar>
testing_support::build_record compiled_build(const std::string& text) {
  return testing_support::record_build(
      text, compiled_name,
      [&](peg::tree_context& c) { return peg::parse<typename Grammar::whole_text>(text, c); },
      [&](peg::trace_context<>& c) { return peg::parse<typename Grammar::whole_text>(text, c); });
}

testing_support::build_record text_build(const std::string& text, engine::tree kind) {
  return testing_support::record_build(
      text, text_name,
      [&](peg::compact_tree_context& c) { return engine::build(text_grammar(), kind, text, c); },
      [&](engine::trace_context& c) { return engine::build(text_grammar(), kind, text, c); });
}

// The traced builds again with every terminal recorded: the same terminals tested, spelled
// alike, at the same offsets and in the same order among the other events. The one terminal
// spelled otherwise is the blanks after the expression: the compiled grammar's is a terminal of
// its own (grammar/spacing.hpp), spelled by its type's name, the text's `[ \r\n]*` a run of a
// class, spelled by its class.
template <class Grammar>
testing_support::build_record compiled_build_with_terminals(const std::string& text) {
  testing_support::build_record record = testing_support::record_build(
      text, compiled_name,
      [&](peg::tree_context& c) { return peg::parse<typename Grammar::whole_text>(text, c); },
      [&](peg::trace_context<>& c) {
        c.set_trace_filter(every_terminal());
        return peg::parse<typename Grammar::whole_text>(text, c);
      });
  const std::string compiled_spacing = "terminal_match peg_trees::spacing ";
  for (std::string& line : record.trace) {
    if (line.starts_with(compiled_spacing)) {
      line = "terminal_match [\\n\\r ] " + line.substr(compiled_spacing.size());
    }
  }
  return record;
}

testing_support::build_record text_build_with_terminals(const std::string& text,
                                                        engine::tree kind) {
  return testing_support::record_build(
      text, text_name,
      [&](peg::compact_tree_context& c) { return engine::build(text_grammar(), kind, text, c); },
      [&](engine::trace_context& c) {
        c.set_trace_filter(every_terminal());
        return engine::build(text_grammar(), kind, text, c);
      },
      true, engine::terminal_speller(text_grammar()));
}

struct report_context : peg::depth_limit, peg::text_bound {};

std::string compiled_report(const std::string& text) {
  peg::error_context<report_context> context;
  context.text_end = text.c_str() + text.size();
  return testing_support::describe(peg::report_error<peg_trees::recognizer_grammar::whole_text>(
      text.c_str(), text.size(), context));
}

// Every comparison for one text; the failure names the text and what differs.
void expect_same(const std::string& text) {
  SCOPED_TRACE("text: \"" + text.substr(0, 60) + "\"");
  const auto parse = compiled_build<peg_trees::parse_tree_grammar>(text);
  EXPECT_EQ(text_build(text, engine::tree::parse), parse);
  const auto syntax = compiled_build<peg_trees::syntax_tree_grammar>(text);
  EXPECT_EQ(text_build(text, engine::tree::syntax), syntax);
  EXPECT_EQ(engine::recognize(text_grammar(), text), syntax.accepted);
  if (!syntax.accepted) {
    EXPECT_EQ(testing_support::describe(engine::report_error(text_grammar(), text)),
              compiled_report(text));
  }
}

void expect_same_terminals(const std::string& text) {
  SCOPED_TRACE("text: \"" + text.substr(0, 60) + "\"");
  const auto parse = compiled_build_with_terminals<peg_trees::parse_tree_grammar>(text);
  const auto text_parse = text_build_with_terminals(text, engine::tree::parse);
  EXPECT_EQ(text_parse.trace, parse.trace);
  EXPECT_EQ(text_parse, parse);
  const auto syntax = compiled_build_with_terminals<peg_trees::syntax_tree_grammar>(text);
  const auto text_syntax = text_build_with_terminals(text, engine::tree::syntax);
  EXPECT_EQ(text_syntax.trace, syntax.trace);
  EXPECT_EQ(text_syntax, syntax);
}

TEST(expression_differential, transcript_inputs) {
  int lines = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(PEG_TREES_TRANSCRIPTS_DIR))) {
    if (entry.path().extension() != ".in") {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::string line; std::getline(in, line); ++lines) {
      expect_same(line);
      // A command's operand: the line after its option letters and blanks.
      if (line.starts_with('-')) {
        const std::size_t operand = line.find_first_not_of("-abcdefghijklmnopqrstuvwxyzT \t");
        if (operand != std::string::npos) {
          expect_same(line.substr(operand));
        }
      }
    }
  }
  EXPECT_GT(lines, 0) << "no transcript inputs found";
}

// A context that holds the tree of an earlier build is cleared by the next, as peg::parse clears
// it: the tree, the counts and the free list are those of a build into a new context.
TEST(expression_differential, a_reused_context_builds_what_a_new_one_does) {
  const std::string earlier = "((1+2)*3)-4";
  for (const std::string text : {"5", "6*(7+8)"}) {
    for (const engine::tree kind : {engine::tree::parse, engine::tree::syntax}) {
      SCOPED_TRACE(text);
      const auto reused = testing_support::record_build(
          text, text_name,
          [&](peg::compact_tree_context& c) {
            EXPECT_TRUE(engine::build(text_grammar(), kind, earlier, c));
            return engine::build(text_grammar(), kind, text, c);
          },
          [&](engine::trace_context& c) { return engine::build(text_grammar(), kind, text, c); });
      EXPECT_EQ(reused, text_build(text, kind));
    }
  }
}

// A traced context serves one build: its events have gone to the trace, so a second build on it
// is refused, with the trace left as it was (a second build would have added its events).
TEST(expression_differential, a_traced_context_that_holds_a_tree_refuses_a_second_build) {
  const std::string text = "6*(7+8)";
  for (const engine::tree kind : {engine::tree::parse, engine::tree::syntax}) {
    engine::trace_context context;
    ASSERT_TRUE(engine::build(text_grammar(), kind, text, context));
    const std::size_t events = context.trace().events().size();
    EXPECT_THROW(static_cast<void>(engine::build(text_grammar(), kind, text, context)),
                 std::logic_error);
    EXPECT_EQ(context.trace().events().size(), events);
  }
}

TEST(expression_differential, nesting_around_the_depth_limit) {
  for (const int depth : {1, 999, 1000, 1001, 1500}) {
    expect_same(std::string(static_cast<std::size_t>(depth), '(') + "1" +
                std::string(static_cast<std::size_t>(depth), ')'));
    expect_same(std::string(static_cast<std::size_t>(depth), '(') + "1+");
  }
}

// A text over the grammar's bytes and a few others, shorter than `limit`.
std::string random_text(std::mt19937& random, std::size_t limit) {
  const std::string alphabet = "0123456789+-*()  \n\r\tx";
  const std::size_t length = random() % limit;
  std::string text;
  for (std::size_t j = 0; j < length; ++j) {
    text += alphabet[random() % alphabet.size()];
  }
  return text;
}

TEST(expression_differential, random_texts) {
  // Mostly short, a few long.
  std::mt19937 random(20261225);
  for (int i = 0; i < 10000; ++i) {
    expect_same(random_text(random, i % 100 == 0 ? 200 : 24));
    if (HasFailure()) {
      return;
    }
  }
}

// Texts where each terminal matches and fails: digits, operators and parentheses, blanks, the
// end of text found and missed, nesting.
class expression_terminals : public ::testing::TestWithParam<const char*> {};

TEST_P(expression_terminals, trace_the_same_terminals) {
  expect_same_terminals(GetParam());
}

INSTANTIATE_TEST_SUITE_P(texts, expression_terminals,
                         ::testing::Values("", "7", "2*(3+5)", "2*(3+", "1+2-3*4 \r\n", "((1))x",
                                           "12 34", "(", "*", "1+", "9*(8*(7+6))\n\n"));

TEST(expression_differential, random_texts_trace_the_same_terminals) {
  std::mt19937 random(20261226);
  for (int i = 0; i < 2000; ++i) {
    expect_same_terminals(random_text(random, 24));
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
