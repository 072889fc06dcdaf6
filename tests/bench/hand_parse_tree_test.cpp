/*
 * Runs a hand-written parser and the runtime's parse_tree_list over the same texts and requires
 * the same outcome from both. Each case compares the match result, the stopping offset, the trees
 * and the node pools' counts. first_difference walks both trees in step and names the first
 * mismatch by its path, and a separate test alters one tree to show that it does report
 * mismatches.
 */
#include "hand_parse_tree.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "grammar/tree_builders.hpp"
#include "perf/benchmark.hpp"

namespace {

using peg_trees::bench::hand_parse_tree;

// The first place where two chains differ, as a path of child and sibling steps, or "" when they
// are equal node for node: kind, span and shape.
std::string first_difference(const peg::tree_node* a, const peg::tree_node* b,
                             const std::string& path) {
  // The loop runs while either chain has nodes, so a longer chain on either side is noticed.
  for (std::size_t index = 0; a != nullptr || b != nullptr; ++index) {
    const std::string here = path + "/" + std::to_string(index);
    if (a == nullptr || b == nullptr) {
      return here + (a == nullptr ? ": missing in the hand-written tree"
                                  : ": missing in the runtime's tree");
    }
    // Spans are compared by address, so both trees must be built from the same buffer, not from
    // equal copies.
    if (a->id != b->id || a->begin != b->begin || a->end != b->end) {
      return here + ": the nodes differ";
    }
    std::string below = first_difference(a->child, b->child, here);
    if (!below.empty()) {
      return below;
    }
    a = a->next;
    b = b->next;
  }
  return "";
}

struct probe_case {
  const char* name;
  std::string text;
};

// GoogleTest finds this by name when it prints a parameter; the short name stands in for a text
// that can be nearly 100000 characters long.
void PrintTo(const probe_case& c, std::ostream* out) {
  *out << c.name;
}

class hand_parse_tree_test : public testing::TestWithParam<probe_case> {};

// The probe is a fair yardstick only if it does the runtime's work: the same tree, the same stop,
// and the same nodes made and freed along the way, failed attempts included.
TEST_P(hand_parse_tree_test, builds_the_runtimes_tree_with_the_same_pool_traffic) {
  const std::string& text = GetParam().text;
  peg::tree_context runtime;
  peg::cursor runtime_at = text.c_str();
  const bool runtime_matched = peg_trees::parse_tree_list(runtime_at, runtime);

  hand_parse_tree hand;
  peg::cursor hand_at = text.c_str();
  const bool hand_matched = hand.build_list(hand_at);

  EXPECT_EQ(hand_matched, runtime_matched);
  EXPECT_EQ(hand_at - text.c_str(), runtime_at - text.c_str());
  EXPECT_EQ(first_difference(hand.root(), runtime.root(), ""), "");
  EXPECT_EQ(hand.pool().allocated_count(), runtime.allocated_count());
  EXPECT_EQ(hand.pool().free_count(), runtime.free_count());
}

std::string filled(const std::string& expression, std::size_t size) {
  std::vector<char> buffer(size);
  peg_trees::fill_benchmark_buffer(buffer, expression);
  // The conversion to a string stops at the first NUL, which the fill guarantees. For "2*(3+5)"
  // and 100000, 12500 copies of 8 characters fill the buffer exactly, the last blank gives way to
  // the NUL, and 99999 characters remain.
  return buffer.data();
}

std::string flat_sum(std::size_t length) {
  std::string text = "1";
  // Each step adds two characters, so the length stays odd: a limit of 1000 gives 999 characters
  // with 500 ones.
  while (text.size() + 2 <= length) {
    text += "+1";
  }
  return text;
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    probe, hand_parse_tree_test,
    testing::Values(probe_case{"sum", "1+2"}, probe_case{"default", "2*(3+5)"},
                    probe_case{"mixed_operators_and_spacing", "12-3*4+(5)\r\n7 (8*9)-0 \n"},
                    probe_case{"nested", "((((1))))"}, probe_case{"dangling_sum", "1+2+"},
                    probe_case{"dangling_product_in_parentheses", "(2*)"},
                    probe_case{"unclosed_second_expression", "1 (2+3"},
                    probe_case{"closer_alone", ")"}, probe_case{"empty_text", ""},
                    probe_case{"flat_sum_buffer", filled(flat_sum(1000), 100000)},
                    probe_case{"default_buffer", filled("2*(3+5)", 100000)}),
    [](const testing::TestParamInfo<probe_case>& info) { return std::string(info.param.name); });

// The comparison itself finds a difference where there is one.
TEST(first_difference, finds_a_changed_span_and_a_missing_node) {
  const std::string text = "1+2";
  peg::tree_context one;
  peg::tree_context other;
  peg::cursor at = text.c_str();
  ASSERT_TRUE(peg_trees::parse_tree_list(at, one));
  // The first parse moved the cursor, so it goes back to the start of the same text.
  at = text.c_str();
  ASSERT_TRUE(peg_trees::parse_tree_list(at, other));
  ASSERT_EQ(first_difference(one.root(), other.root(), ""), "");
  // The children of the first root are 1, + and 2, so this is the + at path /0/1.
  peg::tree_node* const op = other.root()->child->next;
  op->end = op->begin;
  EXPECT_EQ(first_difference(one.root(), other.root(), ""), "/0/1: the nodes differ");
  // Restoring the span makes the cut chain the first difference; otherwise /0/1 would be reported
  // again.
  op->end = op->begin + 1;
  op->next = nullptr;
  EXPECT_EQ(first_difference(one.root(), other.root(), ""), "/0/2: missing in the runtime's tree");
}

}  // namespace
