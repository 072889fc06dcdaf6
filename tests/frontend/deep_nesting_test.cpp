// The deepest nesting a command line allows, through every command.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "frontend/commands.hpp"

namespace {

// 521 levels of parentheses: "-n " and the expression make 1046 characters.
constexpr int depth = 521;
const std::string deep = std::string(depth, '(') + "1" + std::string(depth, ')');

std::string output_of(const std::string& line) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  peg_trees::handle_line(line.c_str());
  std::cout.rdbuf(original);
  return captured.str();
}

std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

TEST(deep_nesting, every_command_handles_the_longest_line) {
  ASSERT_LE(3 + deep.size(), static_cast<std::size_t>(peg_trees::max_line_length));
  const std::string syntax_tree = "Syntax Tree of " + deep + " :\n    '1'\n";
  EXPECT_EQ(output_of("-n " + deep), syntax_tree);
  EXPECT_EQ(output_of("-a"), syntax_tree);

  // The parse tree: expr, mexpr and atom at the top and for every level, each broken because it
  // starts too far right to fit, so each opens a line two columns further in.
  const int inner_nodes = 3 + 3 * depth;
  std::string parse_tree = "Parse Tree of " + deep + " :\n    expr<\n";
  const char* const names[] = {"expr<", "mexpr<", "atom<"};
  for (int k = 1; k < inner_nodes; ++k) {
    parse_tree += blanks(4 + 2 * k) + names[k % 3] + "\n";
  }
  parse_tree += blanks(4 + 2 * inner_nodes) + "'1'\n";
  for (int k = inner_nodes - 1; k >= 0; --k) {
    parse_tree += blanks(4 + 2 * k) + ">\n";
  }
  EXPECT_EQ(output_of("-t"), parse_tree);

  // 95 copies fit the buffer. Parse tree: 1567 nodes a copy and the three of the failed attempt
  // at the end. Syntax tree: all 1567 nodes of the first copy are in use at its deepest point;
  // each further copy keeps one more node (its collapsed int) while reusing the rest.
  const std::string benchmark = std::regex_replace(
      output_of("-p"), std::regex(R"(\) = [0-9.e+-]+ seconds)"), ") = <t> seconds");
  EXPECT_EQ(benchmark, ">> parse a 100000 char buffer filled with  " + deep + "\n" +
                           ">> CPU usage (  Syntax tree with 1661 nodes built) = <t> seconds\n"
                           ">> CPU usage ( Parse tree with 148868 nodes built) = <t> seconds\n"
                           ">> CPU usage (              Expression recognizer) = <t> seconds\n");
}

}  // namespace
