/*
 * Pins down how a tree is measured and then printed, either on one line or broken over several.
 * measure_tree adds up names, brackets and quoted leaves but not the blanks between children; once
 * start plus width exceeds the line width, it returns that sum, start included. print_tree breaks
 * a node that is too wide and moves the caller's indent counter as it goes. The trees come from
 * parsing a short text or are linked by hand.
 */
#include "render/layout.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

#include "frontend/rule_names.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/tree_builders.hpp"
#include "peg/peg_tree.hpp"

namespace {

using peg_trees::measure_tree;
using peg_trees::print_tree;
using peg_trees::tree_printer;

class layout_test : public testing::Test {
 protected:
  // Must stay declared before printer, which receives it during construction.
  std::ostringstream out;
  tree_printer printer{out, 50, std::begin(peg_trees::default_rule_names),
                       std::end(peg_trees::default_rule_names)};
  peg::tree_context context;

  // The nodes point into text, so text has to outlive the tree. The check is an EXPECT because
  // GoogleTest's ASSERT macros need a function that returns void.
  const peg::tree_node& build(bool parse_tree, const char* text) {
    peg::cursor at = text;
    const bool matched = parse_tree ? peg_trees::parse_tree_expr(at, context)
                                    : peg_trees::syntax_tree_expr(at, context);
    EXPECT_TRUE(matched);
    return *context.root();
  }
};

TEST_F(layout_test, measurement_stops_early_against_the_outermost_start) {
  const peg::tree_node& root = build(true, "2*(3+5)");
  const peg::tree_node& mexpr = *root.child;
  const peg::tree_node& second_atom = *mexpr.child->next->next;
  // A level that is over the width hands up its sum with the start in it: the mexpr gives 69, and
  // 4 + 5 + 69 = 78.
  EXPECT_EQ(measure_tree(root, printer, 4, 0), 78);
  // In the second atom 4 + 5 + 41 = 50 is not over, so it closes at 47; then 4 + 6 + 9 + 3 + 47 =
  // 69 is over.
  EXPECT_EQ(measure_tree(mexpr, printer, 4, 0), 69);
  // From start 6 the second atom is over as well: 6 + 5 + 41 = 52 replaces its 47, and 6 + 6 + 9 +
  // 3 + 52 = 76.
  EXPECT_EQ(measure_tree(mexpr, printer, 6, 0), 76);
  EXPECT_EQ(measure_tree(*mexpr.child, printer, 8, 0), 9);
  EXPECT_EQ(measure_tree(second_atom, printer, 8, 0), 54);
  EXPECT_EQ(measure_tree(*second_atom.child, printer, 10, 0), 41);  // 10 + 40 is not over 50
  EXPECT_EQ(measure_tree(root, printer, 0, 0), 70);  // stops after the 65 of its mexpr
}

TEST_F(layout_test, flat_sum_at_exactly_the_line_width_stays_on_one_line) {
  const peg::tree_node& root = build(false, "111+222+33+44+55+66");
  // Start 4, opening 5 and leaves 41 make 50, which is not over, so the closing bracket is added
  // to the width: 5 + 41 + 1 = 47.
  EXPECT_EQ(measure_tree(root, printer, 4, 0), 47);
  int indent = 4;
  print_tree(root, printer, indent, 0);
  EXPECT_EQ(out.str(), "expr<'111' '+' '222' '+' '33' '+' '44' '+' '55' '+' '66'>");
  EXPECT_EQ(indent, 4 + 2 + 10);  // two brackets and ten separators
}

TEST_F(layout_test, one_digit_more_breaks_the_root) {
  const peg::tree_node& root = build(false, "1111+222+33+44+55+66");
  // 4 + 5 + 42 = 51 is over the width, so the sum comes back with the start and without the
  // closing bracket.
  EXPECT_EQ(measure_tree(root, printer, 4, 0), 51);
  int indent = 4;
  print_tree(root, printer, indent, 0);
  std::string expected = "expr<";
  for (const char* child : {"1111", "+", "222", "+", "33", "+", "44", "+", "55", "+", "66"}) {
    expected += "\n      '" + std::string(child) + "'";
  }
  expected += "\n    >";
  EXPECT_EQ(out.str(), expected);
  // A broken node takes back its indentation of 2 when it closes.
  EXPECT_EQ(indent, 4);
}

TEST_F(layout_test, the_counter_after_a_one_line_root) {
  const peg::tree_node& root = build(false, "2*(3+5)");
  EXPECT_EQ(measure_tree(root, printer, 4, 0), 28);
  int indent = 4;
  print_tree(root, printer, indent, 0);
  EXPECT_EQ(out.str(), "mexpr<'2' '*' expr<'3' '+' '5'>>");
  // Four brackets and four separators add one each to the initial 4.
  EXPECT_EQ(indent, 12);
}

TEST_F(layout_test, a_leaf_root_is_printed_whole_and_leaves_the_counter) {
  const std::string digits(60, '9');
  const peg::tree_node& root = build(false, digits.c_str());
  // With its quotes the leaf takes 62 characters, but it has no children to break at.
  int indent = 4;
  print_tree(root, printer, indent, 0);
  EXPECT_EQ(out.str(), "'" + digits + "'");
  EXPECT_EQ(indent, 4);
}

// Hides operator leaves: they are neither measured nor printed and get no separator.
class operator_hiding_printer : public tree_printer {
 public:
  using tree_printer::tree_printer;
  [[nodiscard]] bool is_hidden(const peg::tree_node& node) const override {
    return node.id == peg_trees::operator_id;
  }
};

TEST(layout_hidden, hidden_children_are_skipped_with_their_separators) {
  std::ostringstream out;
  const operator_hiding_printer printer(out, 50, std::begin(peg_trees::default_rule_names),
                                        std::end(peg_trees::default_rule_names));
  peg::tree_context context;
  peg::cursor at = "1-2+3";
  ASSERT_TRUE(peg_trees::syntax_tree_expr(at, context));
  // The result is 15, although 17 characters are printed: the two blanks are not counted.
  EXPECT_EQ(measure_tree(*context.root(), printer, 0, 0), 5 + 3 * 3 + 1);
  int indent = 0;
  print_tree(*context.root(), printer, indent, 0);
  EXPECT_EQ(out.str(), "expr<'1' '2' '3'>");
}

TEST(layout_hidden, a_hidden_last_child_leaves_no_trailing_separator) {
  std::ostringstream out;
  const operator_hiding_printer printer(out, 50, std::begin(peg_trees::default_rule_names),
                                        std::end(peg_trees::default_rule_names));
  const char text[] = "1+";
  peg::tree_node op{peg_trees::operator_id, text + 1, text + 2};
  peg::tree_node one{peg_trees::int_id, text, text + 1};
  peg::tree_node root{peg_trees::expr_id, text, text + 2};
  // Linked by hand so that a hidden node ends the list: one.next is set, yet no blank may follow
  // '1'.
  root.child = &one;
  one.next = &op;
  int indent = 0;
  print_tree(root, printer, indent, 0);
  EXPECT_EQ(out.str(), "expr<'1'>");
}

// A grammar of its own, with its own names: the printer and the walker know no grammar.
TEST(layout_other_grammar, prints_with_the_grammar_s_own_names) {
  constexpr peg::rule_id list_id = 7;
  constexpr peg::rule_id word_id = 8;
  const peg_trees::rule_name_entry names[] = {{list_id, "list"}, {word_id, "word"}};
  using word = peg::build_syntax_tree::leaf<word_id, peg::plus<peg::ranges<'a', 'z'>>>;
  using list = peg::build_syntax_tree::node<
      list_id,
      peg::seq<peg::one<'['>, word, peg::star<peg::seq<peg::one<','>, word>>, peg::one<']'>>>;
  const char text[] = "[ab,cd,ef]";
  peg::tree_context context;
  peg::cursor at = text;
  ASSERT_TRUE(peg::parse<list>(at, context));
  std::ostringstream out;
  // 5 for "list<" and 4 for each of the first two leaves make 13, over 12, so the root breaks.
  // Brackets and commas are matched without a node and therefore do not appear.
  const tree_printer narrow(out, 12, std::begin(names), std::end(names));
  int indent = 0;
  print_tree(*context.root(), narrow, indent, 0);
  EXPECT_EQ(out.str(), "list<\n  'ab'\n  'cd'\n  'ef'\n>");
}

}  // namespace
