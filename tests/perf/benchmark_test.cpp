/*
 * Tests how the benchmark fills its buffer and what its timed runs print. The table cases fill a
 * heap-allocated buffer with copies of an expression and compare the copy count, the text and the
 * NUL tail with the expected values. The run tests let the timed functions write to std::cout,
 * capture that output and mask the measured seconds, so that labels, padding and node counts can
 * be compared exactly although the times vary.
 */
#include "perf/benchmark.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "grammar/tree_kinds.hpp"

namespace {

using peg_trees::benchmark_buffer;

// The buffer holds 100000 characters including a closing NUL, so the text has at most 99999. A
// copy of "2*(3+5)" takes 8 with its blank: 12500 copies would need all 100000, and the final
// blank gives way to the NUL. last_character tells the two outcomes apart: it is a blank if the
// last copy kept its own.
struct fill_case {
  const char* name;
  std::string expression;
  std::size_t copies;
  std::size_t text_length;
  char last_character;
};

void PrintTo(const fill_case& c, std::ostream* out) {
  *out << '"' << c.expression << '"';
}

class fill_test : public testing::TestWithParam<fill_case> {};

TEST_P(fill_test, copies_each_followed_by_a_blank) {
  const fill_case& c = GetParam();
  auto buffer = std::make_unique<benchmark_buffer>();
  // Filler other than NUL, so that the tail check at the end proves that fill_benchmark_buffer
  // wrote the NULs.
  buffer->fill('#');
  EXPECT_EQ(peg_trees::fill_benchmark_buffer(*buffer, c.expression), c.copies);
  const std::string text(buffer->data());
  // Ends the test on a wrong length, because back() on an empty string is undefined.
  ASSERT_EQ(text.size(), c.text_length);
  EXPECT_EQ(text.back(), c.last_character);
  std::string expected;
  for (std::size_t i = 0; i < c.copies; ++i) {
    expected += c.expression + ' ';
  }
  // Drops the final blank if the copies fill the buffer exactly and changes nothing otherwise.
  expected.resize(std::min(expected.size(), buffer->size() - 1));
  EXPECT_EQ(text, expected);
  // Everything behind the text is NUL, up to and including the last character of the buffer.
  EXPECT_TRUE(std::all_of(buffer->begin() + static_cast<std::ptrdiff_t>(text.size()), buffer->end(),
                          [](char c) { return c == '\0'; }));
}

INSTANTIATE_TEST_SUITE_P(
    table, fill_test,
    testing::Values(fill_case{"default_expression", "2*(3+5)", 12500, 99999, ')'},
                    fill_case{"one_digit", "7", 50000, 99999, '7'},
                    fill_case{"two_digits", "12", 33333, 99999, ' '},
                    fill_case{"longest_line", std::string(1047, '1'), 95, 95 * 1048, ' '}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(fill, an_expression_longer_than_the_buffer_gives_the_empty_text) {
  auto buffer = std::make_unique<benchmark_buffer>();
  EXPECT_EQ(peg_trees::fill_benchmark_buffer(*buffer, std::string(100000, '1')), 0U);
  EXPECT_EQ((*buffer)[0], '\0');
}

// Takes a plain function pointer, so only lambdas without captures fit. std::cout must get its own
// buffer back before captured is destroyed, or it would be left pointing at a dead one.
std::string captured_output(void (*run)()) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  run();
  std::cout.rdbuf(original);
  return std::regex_replace(captured.str(), std::regex(R"(\) = [0-9.e+-]+ seconds)"),
                            ") = <t> seconds");
}

TEST(benchmark_runs, report_their_failure_labels_on_the_empty_text) {
  EXPECT_EQ(captured_output([] {
              peg_trees::time_tree_build(peg_trees::tree_kind_named("syntax"), "", "Syntax tree",
                                         "Syntax tree building error");
              peg_trees::time_tree_build(peg_trees::tree_kind_named("parse"), "", "Parse tree",
                                         "Parse tree building error");
              peg_trees::time_recognizer("", "Expression recognizer", "Recognizing error");
            }),
            ">> CPU usage (         Syntax tree building error) = <t> seconds\n"
            ">> CPU usage (          Parse tree building error) = <t> seconds\n"
            ">> CPU usage (                  Recognizing error) = <t> seconds\n");
}

// No copy fits, so the three runs see the empty text, while the header still echoes the whole
// expression.
TEST(benchmark_runs, a_too_long_expression_fails_all_three) {
  EXPECT_EQ(captured_output([] { peg_trees::run_benchmark(std::string(100000, '1')); }),
            ">> parse a 100000 char buffer filled with  " + std::string(100000, '1') + "\n" +
                ">> CPU usage (         Syntax tree building error) = <t> seconds\n"
                ">> CPU usage (          Parse tree building error) = <t> seconds\n"
                ">> CPU usage (                  Recognizing error) = <t> seconds\n");
}

TEST(benchmark_runs, the_longest_expression_of_a_line) {
  // 95 copies of one 1047-digit integer: the parse tree has four nodes a copy and the three of
  // the failed attempt at the end; the syntax tree peaks at four nodes in its first copy and keeps
  // one more (the collapsed int) for each further copy.
  const std::string digits(1047, '9');
  // 4 + 94 = 98 and 95 * 4 + 3 = 383. The lambda builds the digits again because it cannot capture
  // the local string.
  EXPECT_EQ(captured_output([] { peg_trees::run_benchmark(std::string(1047, '9')); }),
            ">> parse a 100000 char buffer filled with  " + digits + "\n" +
                ">> CPU usage (    Syntax tree with 98 nodes built) = <t> seconds\n"
                ">> CPU usage (    Parse tree with 383 nodes built) = <t> seconds\n"
                ">> CPU usage (              Expression recognizer) = <t> seconds\n");
}

}  // namespace
