#include "frontend/tree_display.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

// Captures what a command writes to standard output.
std::string output_of(void (*command)(peg::tree_kind, const char*), peg::tree_kind kind,
                      const char* text) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  command(kind, text);
  std::cout.rdbuf(original);
  return captured.str();
}

struct display_case {
  const char* name;
  peg::tree_kind kind;
  const char* text;
  const char* output;
};

void PrintTo(const display_case& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class show_tree_test : public testing::TestWithParam<display_case> {};

TEST_P(show_tree_test, writes_the_header_then_the_tree_or_parse_error) {
  const display_case& c = GetParam();
  EXPECT_EQ(output_of(peg_trees::show_tree, c.kind, c.text), c.output);
  // Nothing carries over from one tree to the next.
  EXPECT_EQ(output_of(peg_trees::show_tree, c.kind, c.text), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    table, show_tree_test,
    testing::Values(display_case{"parse_empty_text", peg::tree_kind::parse_tree, "",
                                 "Parse Tree of  :\nparse error\n"},
                    display_case{"syntax_empty_text", peg::tree_kind::syntax_tree, "",
                                 "Syntax Tree of  :\nparse error\n"},
                    display_case{"parse_leading_closer", peg::tree_kind::parse_tree, ")1",
                                 "Parse Tree of )1 :\nparse error\n"},
                    display_case{"syntax_leading_operator", peg::tree_kind::syntax_tree, "+2",
                                 "Syntax Tree of +2 :\nparse error\n"},
                    display_case{"syntax_stops_at_blank", peg::tree_kind::syntax_tree, "7 +x",
                                 "Syntax Tree of 7 +x :\n    '7'\n"},
                    display_case{"parse_extra_closer", peg::tree_kind::parse_tree, "42)",
                                 "Parse Tree of 42) :\n    expr<mexpr<atom<'42'>>>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
