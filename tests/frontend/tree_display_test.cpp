#include "frontend/tree_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "flush_recorder.hpp"
#include "grammar/tree_kinds.hpp"

namespace {

// Captures what a command writes to standard output.
std::string output_of(void (*command)(const peg::tree_kind&, const char*), const char* kind,
                      const char* text) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  command(peg_trees::tree_kind_named(kind), text);
  std::cout.rdbuf(original);
  return captured.str();
}

struct display_case {
  const char* name;
  const char* kind;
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
    testing::Values(
        display_case{"parse_empty_text", "parse", "", "Parse Tree of  :\nparse error\n"},
        display_case{"syntax_empty_text", "syntax", "", "Syntax Tree of  :\nparse error\n"},
        display_case{"parse_leading_closer", "parse", ")1", "Parse Tree of )1 :\nparse error\n"},
        display_case{"syntax_leading_operator", "syntax", "+2",
                     "Syntax Tree of +2 :\nparse error\n"},
        display_case{"syntax_stops_at_blank", "syntax", "7 +x", "Syntax Tree of 7 +x :\n    '7'\n"},
        display_case{"parse_extra_closer", "parse", "42)",
                     "Parse Tree of 42) :\n    expr<mexpr<atom<'42'>>>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

using peg_trees::test_support::flush_recorder;

// The console shows a tree line by line: the stream is flushed right after every line end, those
// of a tree broken over lines by the printer included.
TEST(show_tree, flushes_after_every_line) {
  flush_recorder recorder;
  std::streambuf* const original = std::cout.rdbuf(&recorder);
  peg_trees::show_tree(peg_trees::tree_kind_named("parse"), "(1+2)*3");
  std::cout.rdbuf(original);

  std::vector<std::size_t> line_ends;
  for (std::size_t i = 0; i < recorder.text.size(); ++i) {
    if (recorder.text[i] == '\n') {
      line_ends.push_back(i + 1);
    }
  }
  // The header, the tree's eight line breaks (its nine lines, as in the README) and its end.
  ASSERT_EQ(line_ends.size(), 10U) << recorder.text;
  for (const std::size_t end : line_ends) {
    EXPECT_NE(std::find(recorder.flushed_at.begin(), recorder.flushed_at.end(), end),
              recorder.flushed_at.end())
        << "no flush after the line end at byte " << end << " of\n"
        << recorder.text;
  }
}

}  // namespace
