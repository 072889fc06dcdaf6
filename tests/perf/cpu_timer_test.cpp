/*
 * Checks the text of a CPU usage report and the moment at which a timer writes it. The table sends
 * labels and tick counts through write_cpu_report into a string stream, where the whole line is
 * predictable. The timer test reads std::cout instead, so it swaps that stream's buffer and
 * matches the seconds by a pattern.
 */
#include "perf/cpu_timer.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

struct report_case {
  const char* name;
  std::string label;
  std::clock_t ticks;
  std::string line;
};

void PrintTo(const report_case& c, std::ostream* out) {
  *out << c.label << " " << c.ticks;
}

class cpu_report_test : public testing::TestWithParam<report_case> {};

// At a rate of 1000 a tick is a millisecond: 15 ticks read 0.015.
TEST_P(cpu_report_test, formats_label_and_seconds) {
  const report_case& c = GetParam();
  std::ostringstream out;
  peg_trees::write_cpu_report(out, c.label, c.ticks, 1000);
  EXPECT_EQ(out.str(), c.line + "\n");
}

// Labels are right-aligned in 35 characters: the 21 of "Expression recognizer" get 14 blanks in
// front, and a label of 36 is printed whole. 123456789012345 ticks are 123456789012.345 seconds,
// of which twelve significant digits are shown.
INSTANTIATE_TEST_SUITE_P(
    table, cpu_report_test,
    testing::Values(
        report_case{"recognizer_label", "Expression recognizer", 15,
                    ">> CPU usage (              Expression recognizer) = 0.015 seconds"},
        report_case{"zero_ticks", "Syntax tree building error", 0,
                    ">> CPU usage (         Syntax tree building error) = 0 seconds"},
        report_case{"label_of_full_width", "Syntax tree with 100000 nodes built", 1234,
                    ">> CPU usage (Syntax tree with 100000 nodes built) = 1.234 seconds"},
        report_case{"label_wider_than_the_field", "Parse tree with 1234567 nodes built!", 100000,
                    ">> CPU usage (Parse tree with 1234567 nodes built!) = 100 seconds"},
        report_case{"empty_label", "", 1,
                    ">> CPU usage (" + std::string(35, ' ') + ") = 0.001 seconds"},
        report_case{"twelve_significant_digits", "x", 123456789012345,
                    ">> CPU usage (" + std::string(34, ' ') + "x) = 123456789012 seconds"},
        report_case{"one_tick", "y", 1,
                    ">> CPU usage (" + std::string(34, ' ') + "y) = 0.001 seconds"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(cpu_report, converts_with_the_given_clock_rate) {
  std::ostringstream out;
  peg_trees::write_cpu_report(out, "Parse tree", 2500000, 1000000);
  EXPECT_EQ(out.str(), ">> CPU usage (" + std::string(25, ' ') + "Parse tree) = 2.5 seconds\n");
}

TEST(cpu_timer, reports_once_when_its_scope_ends_even_by_an_exception) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  try {
    // Declared inside the try block, so that unwinding destroys the timer, and thereby writes the
    // report, while std::cout still points at captured.
    peg_trees::cpu_timer timer;
    timer.set_label("interrupted");
    throw std::runtime_error("out of memory");
  } catch (const std::runtime_error&) {
  }
  std::cout.rdbuf(original);
  // regex_match has to cover the whole output, so a second report would fail the test. 24 blanks
  // and the 11 letters of the label fill the 35 characters.
  const std::regex line(R"(>> CPU usage \( {24}interrupted\) = [0-9.e+-]+ seconds\n)");
  EXPECT_TRUE(std::regex_match(captured.str(), line)) << captured.str();
}

}  // namespace
