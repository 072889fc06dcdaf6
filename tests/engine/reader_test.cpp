// The reader: grammar texts with a mistake, each with the diagnostic it must give (severity,
// line, column and the message's beginning, derived by hand from the text), and texts that load.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grammar.hpp"

namespace {

namespace engine = peg_trees::engine;

struct mistake {
  const char* name;
  const char* grammar;
  const char* expected;  // the first line of the diagnostics written for it
};

class grammar_mistakes : public testing::TestWithParam<mistake> {};

TEST_P(grammar_mistakes, are_reported_at_their_place) {
  const mistake& c = GetParam();
  const std::string text = c.grammar;
  const engine::load_result result = engine::load(text);
  std::ostringstream out;
  engine::write_diagnostics(out, "g.peg", text, result);
  const std::string written = out.str();
  EXPECT_EQ(written.substr(0, written.find('\n')), c.expected) << written;
  const bool warning_only = std::string(c.expected).find(": warning: ") != std::string::npos;
  EXPECT_EQ(result.loaded.has_value(), warning_only);
}

INSTANTIATE_TEST_SUITE_P(
    engine, grammar_mistakes,
    testing::Values(
        // Text that does not follow the notation: the runtime's report on the grammar text.
        // After 'x': a suffix, the next item, a choice's '/', the next definition or the end.
        mistake{"stray_character", "a <- 'x' )\n",
                "g.peg:1:10: error: expected [*+?], [!&], [A-Z_a-z], '(', '\\'', '\"', '[', "
                "'.', '/', \"node\", \"leaf\" or end of text"},
        // A line break ends no literal: an escape, a plain character (not a line break, the
        // quote or a backslash) or the closing quote.
        mistake{"unclosed_literal", "a <- 'x\n",
                "g.peg:1:8: error: expected '\\\\', not [\\n'\\\\] or '\\''"},
        // The escapes, in the order of their codes as classes are spelled.
        mistake{"bad_escape", "a <- [\\q]\n", "g.peg:1:8: error: expected [\"'\\-[-\\]nrt] or 'x'"},
        mistake{"unknown_shape", "node:wrap a <- 'x'\n",
                "g.peg:1:6: error: expected \"keep\", \"fold\", \"splice\" or \"drop-empty\""},
        mistake{"empty_grammar", "# nothing\n",
                "g.peg:2:1: error: expected \"node\", \"leaf\" or [A-Z_a-z]"},
        // Load-time checks.
        mistake{"undefined_rule", "a <- b 'x'\n", "g.peg:1:6: error: undefined rule 'b'"},
        mistake{"defined_twice", "a <- 'x'\na <- 'y'\n",
                "g.peg:2:1: error: rule 'a' is defined twice"},
        mistake{"direct_left_recursion", "a <- a 'x' / 'y'\n",
                "g.peg:1:6: error: left recursion: a -> a calls itself again before it "
                "consumes any text; write the recursion as a repetition"},
        mistake{"left_recursion_through_nullable", "a <- b\nb <- 'x'? c\nc <- a 'y' / 'z'\n",
                "g.peg:3:6: error: left recursion: a -> b -> c -> a calls itself again before "
                "it consumes any text; write the recursion as a repetition"},
        mistake{"empty_repetition", "a <- ('x'?)*\n",
                "g.peg:1:12: error: the operand of '*' can match the empty text, so the "
                "repetition would never end; make the operand consume text and make the "
                "repetition optional instead"},
        mistake{"empty_repetition_through_rule", "a <- b+\nb <- [x]*\n",
                "g.peg:1:7: error: the operand of '+' can match the empty text, so the "
                "repetition would never end; make the operand consume text and make the "
                "repetition optional instead"},
        mistake{"leaf_building_nodes", "leaf a <- b\nb <- c 'x'\nleaf c <- 'y'\n",
                "g.peg:1:6: error: the body of leaf 'a' builds nodes (through 'c'), which "
                "would become the leaf's siblings; make it a node, or make the rules it use"
                "s plain"},
        mistake{"empty_literal", "a <- ''\n",
                "g.peg:1:6: error: an empty literal matches the empty text: leave it out, or "
                "make the element around it optional"},
        mistake{"reversed_range", "a <- [z-a]\n",
                "g.peg:1:6: error: a range of the class ends below its start"},
        mistake{"unused_rule", "a <- 'x'\nb <- 'y'\n",
                "g.peg:2:1: warning: rule 'b' is never used"}),
    [](const testing::TestParamInfo<mistake>& info) { return std::string(info.param.name); });

TEST(engine_reader, reads_every_form_of_the_notation) {
  const std::string text =
      "# a comment\n"
      "node:keep list \"a list\" <- item (',' item)* !.\n"
      "leaf item <- [a-c\\x41-\\x43\\-] / \"\\n\\t\\\\\\'\" / [^\\x01-\\xFE] / &'q' . / !'r' "
      "'st'+\n"
      "node:splice s <- item? / e node 'z'\n"
      "node:drop-empty e <- 'e'\n"
      "node <- 'y' # a rule may be named as a mark's word\n";
  const engine::load_result result = engine::load(text);
  ASSERT_TRUE(result.loaded.has_value());
  const engine::grammar& g = *result.loaded;
  ASSERT_EQ(g.rules.size(), 5U);
  EXPECT_EQ(g.rules[0].name, "list");
  EXPECT_EQ(g.rules[0].kind, engine::rule_kind::node);
  EXPECT_EQ(g.rules[0].shape, engine::tree_shape::keep);
  EXPECT_EQ(g.rules[0].display, "a list");
  EXPECT_EQ(g.rules[1].kind, engine::rule_kind::leaf);
  EXPECT_EQ(g.rules[2].shape, engine::tree_shape::splice);
  EXPECT_EQ(g.rules[3].shape, engine::tree_shape::drop_empty);
  EXPECT_EQ(g.rules[4].name, "node");
  EXPECT_EQ(g.rules[4].kind, engine::rule_kind::plain);
  // Warnings alone: no rule reached from the entry rule uses s, nor e and node, which s uses.
  std::vector<std::string> warnings;
  for (const engine::diagnostic& d : result.diagnostics) {
    EXPECT_EQ(d.level, engine::diagnostic::severity::warning);
    warnings.push_back(d.message);
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{"rule 's' is never used", "rule 'e' is never used",
                                                "rule 'node' is never used"}));
}

}  // namespace
