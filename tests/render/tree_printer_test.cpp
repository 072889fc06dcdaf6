/*
 * Exercises the printer's single steps on hand-made nodes, without the walker that normally
 * strings them together. The width functions only compute, while the print functions write to the
 * stream and may move the indent counter that the caller passes in. That counter has two uses: on
 * one line it grows with each bracket and separator, and in a broken node it is the number of
 * blanks that start a line. The last part counts stream flushes under each flush policy.
 */
#include "render/tree_printer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>

#include "flush_recorder.hpp"
#include "frontend/rule_names.hpp"
#include "grammar/rule_ids.hpp"

namespace {

using peg_trees::tree_printer;

// The nodes below hold pointers into this array, with the end one past the last character.
const char text[] = "42+";

class tree_printer_test : public testing::Test {
 protected:
  std::ostringstream out;
  tree_printer printer{out, 50, std::begin(peg_trees::default_rule_names),
                       std::end(peg_trees::default_rule_names)};
  peg::tree_node leaf{peg_trees::int_id, text, text + 2};
  peg::tree_node op{peg_trees::operator_id, text + 2, text + 3};
  // Begin equals end: a leaf without text, which still prints its two quotes.
  peg::tree_node empty_leaf{peg_trees::int_id, text, text};
  peg::tree_node mexpr{peg_trees::mexpr_id, text, text + 3};
  // Reuses the operator id because default_rule_names has no name for it; the child makes it an
  // inner node.
  peg::tree_node nameless{peg_trees::operator_id, text, text + 3};

  // Both parents share one leaf, which works here because the tests look at a single node at a
  // time and never walk a tree.
  void SetUp() override {
    mexpr.child = &leaf;
    nameless.child = &leaf;
  }
};

TEST_F(tree_printer_test, widths) {
  EXPECT_EQ(printer.line_width(), 50);
  // Five letters of the name and the bracket; the nameless node below has the bracket alone.
  EXPECT_EQ(printer.open_width(mexpr), 6);
  EXPECT_EQ(printer.close_width(mexpr), 1);
  EXPECT_EQ(printer.leaf_width(leaf), 4);
  EXPECT_EQ(printer.leaf_width(empty_leaf), 2);
  int indent = 3;
  // Measuring leaves the counter at 3, whereas print_separator on one line raises it.
  EXPECT_EQ(printer.separator_width(leaf, true, indent, 0), 1);
  EXPECT_EQ(indent, 3);
  EXPECT_EQ(printer.rule_name_length(mexpr), 5);
  EXPECT_EQ(printer.rule_name_length(leaf), 3);  // "int", though a leaf never prints it
  EXPECT_EQ(printer.rule_name_length(nameless), 0);
  EXPECT_EQ(printer.open_width(nameless), 1);
}

TEST_F(tree_printer_test, leaf_and_hidden_tests) {
  EXPECT_TRUE(printer.is_leaf(leaf));
  EXPECT_FALSE(printer.is_leaf(mexpr));
  EXPECT_FALSE(printer.is_hidden(leaf));
  EXPECT_FALSE(printer.is_hidden(mexpr));
}

TEST_F(tree_printer_test, open_node_on_one_line) {
  int indent = 4;
  printer.open_node(mexpr, false, indent, 0);
  EXPECT_EQ(out.str(), "mexpr<");
  // One line: the counter grows by 1 whatever the length of the name.
  EXPECT_EQ(indent, 5);
}

TEST_F(tree_printer_test, open_node_broken) {
  int indent = 4;
  printer.open_node(mexpr, true, indent, 0);
  EXPECT_EQ(out.str(), "mexpr<\n      ");
  // Broken: the counter grows by 2 first, and the new line then starts with that many blanks, here
  // 6.
  EXPECT_EQ(indent, 6);
}

TEST_F(tree_printer_test, open_node_without_a_name) {
  int indent = 0;
  printer.open_node(nameless, false, indent, 0);
  EXPECT_EQ(out.str(), "<");
}

TEST_F(tree_printer_test, close_node_on_one_line) {
  int indent = 7;
  printer.close_node(mexpr, false, indent, 0);
  EXPECT_EQ(out.str(), ">");
  // Closing on one line adds 1 again instead of undoing the opening, so the counter does not
  // return to its earlier value.
  EXPECT_EQ(indent, 8);
}

// The counter drops by 2 before the line break is written, which undoes the step of a broken
// open_node and puts the bracket under the start of the node.
TEST_F(tree_printer_test, close_node_broken_at_indent_2_starts_the_line_with_the_bracket) {
  int indent = 2;
  printer.close_node(mexpr, true, indent, 0);
  EXPECT_EQ(out.str(), "\n>");
  EXPECT_EQ(indent, 0);
}

// Covers both values of the last argument; neither changes the text or the counter.
TEST_F(tree_printer_test, leaves_print_their_text_quoted) {
  int indent = 5;
  printer.print_leaf(leaf, indent, true);
  printer.print_leaf(op, indent, false);
  printer.print_leaf(empty_leaf, indent, false);
  EXPECT_EQ(out.str(), "'42''+'''");
  EXPECT_EQ(indent, 5);
}

// A blank adds 1 to the counter, from 3 to 4; a line break writes 4 blanks and leaves the counter
// alone, so that siblings line up.
TEST_F(tree_printer_test, separators) {
  int indent = 3;
  printer.print_separator(leaf, false, indent, 0);
  EXPECT_EQ(out.str(), " ");
  EXPECT_EQ(indent, 4);
  printer.print_separator(leaf, true, indent, 0);
  EXPECT_EQ(out.str(), " \n    ");
  EXPECT_EQ(indent, 4);
}

// Id 5 is listed twice. Printing and measuring must pick the same entry, or the layout would
// reckon with a width that is not printed.
TEST(tree_printer, first_name_for_an_id_wins) {
  const peg_trees::rule_name_entry names[] = {{5, "first"}, {1, "one"}, {5, "second"}};
  std::ostringstream out;
  const tree_printer printer(out, 10, std::begin(names), std::end(names));
  const peg::tree_node node{5, text, text};
  printer.print_rule_name(node);
  EXPECT_EQ(out.str(), "first");
  EXPECT_EQ(printer.rule_name_length(node), 5);
  EXPECT_EQ(printer.line_width(), 10);
}

using peg_trees::test_support::flush_recorder;

struct flush_case {
  const char* name;
  peg_trees::line_flush flush;
  std::size_t flushes;
};

class flush_policy_test : public testing::TestWithParam<flush_case> {};

// Every line break of a broken node flushes, or none does, by the printer's policy; the text is
// the same either way.
TEST_P(flush_policy_test, flushes_at_line_breaks_or_never) {
  const peg::tree_node node{peg_trees::mexpr_id, text, text + 3};
  // Declared before the stream that writes to it, so that it outlives the stream.
  flush_recorder counter;
  std::ostream out(&counter);
  const tree_printer printer(out, 50, std::begin(peg_trees::default_rule_names),
                             std::end(peg_trees::default_rule_names), GetParam().flush);
  int indent = 0;
  // The three calls share one counter, which goes from 0 to 2, stays at 2 and returns to 0. Each
  // call writes one line break, hence the 3 flushes expected for every_line.
  printer.open_node(node, true, indent, 0);
  printer.print_separator(node, true, indent, 0);
  printer.close_node(node, true, indent, 0);
  EXPECT_EQ(counter.text, "mexpr<\n  \n  \n>");
  EXPECT_EQ(counter.flushed_at.size(), GetParam().flushes);
}

INSTANTIATE_TEST_SUITE_P(table, flush_policy_test,
                         testing::Values(flush_case{"every_line", peg_trees::line_flush::every_line,
                                                    3},
                                         flush_case{"none", peg_trees::line_flush::none, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
