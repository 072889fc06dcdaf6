// A context that declares itself cold (peg::cold) has its matchers compiled as functions the
// compiler may call rather than folded into their callers. What a grammar matches, where it
// stops and the tree it builds must not depend on that: each case runs in a plain context and in
// a cold one, against trees derived by hand from the expression grammar.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "grammar/expression_grammar.hpp"
#include "peg/parse.hpp"
#include "peg/tree_context.hpp"
#include "tree_dump.hpp"

namespace {

using peg_trees::testing::dump_chain;

struct cold_tree_context : peg::tree_context {
  static constexpr bool peg_cold = true;
};
struct cold_recognizer_context : peg::no_tree {
  static constexpr bool peg_cold = true;
};

static_assert(peg::cold<cold_tree_context> && peg::cold<cold_recognizer_context>);
static_assert(!peg::cold<peg::tree_context> && !peg::cold<peg::no_tree>);

struct cold_case {
  const char* text;
  bool matched;
  std::ptrdiff_t stop;      // the cursor's offset afterwards (expression_ws)
  const char* parse_tree;   // every node kept
  const char* syntax_tree;  // a node with exactly one child folded into it
};

void PrintTo(const cold_case& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class cold_context : public ::testing::TestWithParam<cold_case> {};

template <class Grammar, class Context>
std::string built(const cold_case& c, Context& context) {
  peg::cursor at = c.text;
  EXPECT_EQ(peg::parse<typename Grammar::expression_ws>(at, context), c.matched);
  EXPECT_EQ(at - c.text, c.stop);
  return dump_chain(context.root(), c.text);
}

TEST_P(cold_context, builds_the_trees_of_a_plain_context) {
  const cold_case& c = GetParam();
  peg::tree_context plain_parse;
  cold_tree_context cold_parse;
  EXPECT_EQ(built<peg_trees::parse_tree_grammar>(c, plain_parse), c.parse_tree);
  EXPECT_EQ(built<peg_trees::parse_tree_grammar>(c, cold_parse), c.parse_tree);
  peg::tree_context plain_syntax;
  cold_tree_context cold_syntax;
  EXPECT_EQ(built<peg_trees::syntax_tree_grammar>(c, plain_syntax), c.syntax_tree);
  EXPECT_EQ(built<peg_trees::syntax_tree_grammar>(c, cold_syntax), c.syntax_tree);
}

TEST_P(cold_context, recognizes_as_a_plain_context) {
  const cold_case& c = GetParam();
  peg::no_tree plain;
  cold_recognizer_context cold;
  for (const bool is_cold : {false, true}) {
    peg::cursor at = c.text;
    const bool matched = is_cold
                             ? peg::parse<peg_trees::recognizer_grammar::expression_ws>(at, cold)
                             : peg::parse<peg_trees::recognizer_grammar::expression_ws>(at, plain);
    EXPECT_EQ(matched, c.matched) << (is_cold ? "cold" : "plain");
    EXPECT_EQ(at - c.text, c.stop) << (is_cold ? "cold" : "plain");
  }
}

INSTANTIATE_TEST_SUITE_P(
    expressions, cold_context,
    ::testing::Values(
        cold_case{"7", true, 1, "expr[0,1)(mexpr[0,1)(atom[0,1)(int[0,1))))", "int[0,1)"},
        cold_case{"1+2", true, 3,
                  "expr[0,3)(mexpr[0,1)(atom[0,1)(int[0,1))) op[1,2) mexpr[2,3)(atom[2,3)("
                  "int[2,3))))",
                  "expr[0,3)(int[0,1) op[1,2) int[2,3))"},
        cold_case{"(1)*2", true, 5,
                  "expr[0,5)(mexpr[0,5)(atom[0,3)(expr[1,2)(mexpr[1,2)(atom[1,2)(int[1,2))))) "
                  "op[3,4) atom[4,5)(int[4,5))))",
                  "mexpr[0,5)(int[1,2) op[3,4) int[4,5))"},
        // The failed iteration after "1" (an operator without its operand) is undone, its
        // leaf with it.
        cold_case{"1+", true, 1, "expr[0,1)(mexpr[0,1)(atom[0,1)(int[0,1))))", "int[0,1)"},
        cold_case{"(1", false, 0, "", ""}, cold_case{"+1", false, 0, "", ""}));

}  // namespace
