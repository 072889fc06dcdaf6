/*
 * Puts each text of a table through two recognizers of the expression grammar, one that must reach
 * the terminator and one that takes a leading expression with the spacing after it. Both runs
 * start from a new cursor at the first byte and check the verdict and where the cursor ends. The
 * last test keeps one cursor over several calls instead, which works because each match stops
 * where the next expression starts.
 */
#include "grammar/recognizer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct recognizer_case {
  const char* name;
  std::string text;
  bool whole;              // recognize_expression
  bool leading;            // recognize_expression_ws
  std::ptrdiff_t ws_stop;  // cursor offset after recognize_expression_ws, 0 on failure
};

void PrintTo(const recognizer_case& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

// Where whole is true, leading is too and ws_stop is the length of the text. The other rows pin
// what is left unread: in "2 +3" the blank after the 2 is skipped, so the stop is 2, while the tab
// in "2\t" is no spacing and the stop stays 1.
const recognizer_case recognizer_cases[] = {
    {"default_expression", "2*(3+5)", true, true, 7},
    {"sum_and_difference", "1-2+3", true, true, 5},
    {"product_chain", "2*3*4", true, true, 5},
    {"nested_parentheses", "((1))", true, true, 5},
    {"leading_zeros", "007", true, true, 3},
    {"trailing_blank", "2*(3+5) ", true, true, 8},
    {"trailing_carriage_return", "2*(3+5)\r", true, true, 8},
    {"trailing_line_feed", "2*(3+5)\n", true, true, 8},
    {"trailing_mixed_spacing", "2*(3+5) \r\n \n", true, true, 12},
    {"empty_text", "", false, false, 0},
    {"leading_blank", " 2", false, false, 0},
    {"blank_before_operator", "2 +3", false, true, 2},
    {"trailing_tab", "2\t", false, true, 1},
    {"unary_minus", "-5", false, false, 0},
    {"unary_minus_operand", "3*-4", false, true, 1},
    {"doubled_operator", "2**3", false, true, 1},
    {"dangling_operator", "1+", false, true, 1},
    {"operator_after_operator", "1+*2", false, true, 1},
    {"implicit_product", "2(3)", false, true, 1},
    {"unclosed_parenthesis", "(1+2", false, false, 0},
    {"extra_closing_parenthesis", "1+2)", false, true, 3},
    {"empty_parentheses", "()", false, false, 0},
    {"high_byte_operand", "1+\xb2", false, true, 1},
    {"high_byte_alone", "\xe9", false, false, 0},
};

class recognizer_test : public testing::TestWithParam<recognizer_case> {};

TEST_P(recognizer_test, whole_text) {
  const recognizer_case& c = GetParam();
  peg::cursor at = c.text.c_str();
  peg::no_tree context;
  EXPECT_EQ(peg_trees::recognize_expression(at, context), c.whole);
  // On success the cursor stands on the terminator.
  const std::ptrdiff_t expected = c.whole ? static_cast<std::ptrdiff_t>(c.text.size()) : 0;
  // A failure puts the cursor back at the start even when a prefix matched: "1+2)" gives 0 here
  // but 3 from recognize_expression_ws.
  EXPECT_EQ(at - c.text.c_str(), expected);
}

TEST_P(recognizer_test, leading_expression_and_spacing) {
  const recognizer_case& c = GetParam();
  peg::cursor at = c.text.c_str();
  peg::no_tree context;
  EXPECT_EQ(peg_trees::recognize_expression_ws(at, context), c.leading);
  EXPECT_EQ(at - c.text.c_str(), c.ws_stop);
}

INSTANTIATE_TEST_SUITE_P(table, recognizer_test, testing::ValuesIn(recognizer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(recognizer, walks_a_run_of_expressions_until_the_terminator) {
  const std::string text = "2*(3+5) 7 (1) 2*(3+5)";
  peg::cursor at = text.c_str();
  peg::no_tree context;
  int matches = 0;
  // The matches start at offsets 0, 8, 10 and 14; the fifth call fails at offset 21, on the
  // terminator, and ends the loop.
  while (peg_trees::recognize_expression_ws(at, context)) {
    ++matches;
  }
  EXPECT_EQ(matches, 4);
  EXPECT_EQ(*at, '\0');
}

}  // namespace
