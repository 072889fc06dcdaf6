#include <gtest/gtest.h>

#include <stdexcept>

#include "peg/peg_tree.hpp"

namespace {

const char text[] = "12+34";

TEST(tree_context, starts_empty_and_disposes_quietly) {
  peg::tree_context context;
  EXPECT_EQ(context.root(), nullptr);
  EXPECT_EQ(peg::detail::tree_access::tail(context), peg::detail::tree_access::root_link(context));
  EXPECT_EQ(context.allocated_count(), 0);
  EXPECT_EQ(context.free_count(), 0);
}

TEST(tree_context, add_leaf_links_at_the_insertion_point) {
  peg::tree_context context;
  peg::detail::tree_access::add_leaf(context, 2, text, text + 2);
  peg::detail::tree_access::add_leaf(context, -100, text + 2, text + 3);
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(context.root()->id, 2);
  ASSERT_NE(context.root()->next, nullptr);
  EXPECT_EQ(context.root()->next->id, -100);
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next->next);
}

// A scope driven by hand as a rule drives it.
template <peg::shape Shape, class Body>
bool rule(peg::tree_context& context, peg::cursor& at, peg::rule_id id, Body body) {
  peg::detail::node_scope<Shape> scope(context, id, at);
  if (!body()) {
    return false;
  }
  scope.keep(at);
  return true;
}

TEST(node_scope, keeps_the_node_with_its_end_when_the_rule_matches) {
  peg::tree_context context;
  peg::cursor at = text;
  EXPECT_TRUE(rule<peg::shape::keep>(context, at, 7, [&] {
    peg::detail::tree_access::add_leaf(context, 2, at, at + 2);
    at += 2;
    return true;
  }));
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(context.root()->id, 7);
  EXPECT_EQ(context.root()->begin, text);
  EXPECT_EQ(context.root()->end, text + 2);
  ASSERT_NE(context.root()->child, nullptr);
  EXPECT_EQ(context.root()->child->id, 2);
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
}

TEST(node_scope, removes_the_node_and_its_children_when_the_rule_fails) {
  peg::tree_context context;
  peg::detail::tree_access::add_leaf(context, 2, text, text + 2);
  peg::cursor at = text + 2;
  EXPECT_FALSE(rule<peg::shape::keep>(context, at, 7, [&] {
    peg::detail::tree_access::add_leaf(context, -100, at, at + 1);
    return false;
  }));
  EXPECT_EQ(context.root()->next, nullptr);
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
  EXPECT_EQ(context.allocated_count(), 3);
  EXPECT_EQ(context.free_count(), 2);
}

TEST(node_scope, syntax_variant_folds_a_single_child_into_the_node) {
  peg::tree_context context;
  peg::cursor at = text;
  EXPECT_TRUE(rule<peg::shape::fold>(context, at, 7, [&] {
    peg::detail::tree_access::add_leaf(context, 2, at, at + 2);
    at += 2;
    return true;
  }));
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(context.root()->id, 2);
  EXPECT_EQ(context.root()->child, nullptr);
  EXPECT_EQ(context.allocated_count(), 2);
  EXPECT_EQ(context.free_count(), 1);
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
}

TEST(node_scope, an_exception_removes_what_the_rule_linked) {
  peg::tree_context context;
  peg::detail::tree_access::add_leaf(context, 2, text, text + 2);
  peg::cursor at = text + 2;
  EXPECT_THROW(rule<peg::shape::fold>(context, at, 7,
                                      [&]() -> bool {
                                        peg::detail::tree_access::add_leaf(context, -100, at,
                                                                           at + 1);
                                        throw std::runtime_error("out of memory");
                                      }),
               std::runtime_error);
  EXPECT_EQ(context.root()->next, nullptr);
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
  EXPECT_EQ(context.free_count(), 2);
}

TEST(rollback_scope, undoes_a_failed_step_and_keeps_a_successful_one) {
  peg::tree_context context;
  const auto step = [&](bool succeed) {
    peg::detail::rollback_scope scope(context);
    peg::detail::tree_access::add_leaf(context, -100, text + 2, text + 3);
    peg::detail::tree_access::add_leaf(context, 2, text + 3, text + 5);
    if (succeed) {
      scope.keep();
    }
    return succeed;
  };
  EXPECT_TRUE(step(true));
  peg::tree_node** const after_first = peg::detail::tree_access::tail(context);
  EXPECT_FALSE(step(false));
  EXPECT_EQ(peg::detail::tree_access::tail(context), after_first);
  EXPECT_EQ(*after_first, nullptr);
  EXPECT_EQ(context.allocated_count(), 4);
  EXPECT_EQ(context.free_count(), 2);
}

TEST(tree_context, collapse_leaves_nodes_with_none_or_several_children) {
  peg::tree_context context;
  peg::detail::tree_access::add_leaf(context, 1, text, text + 5);
  peg::detail::tree_access::collapse(context, context.root());
  EXPECT_EQ(context.root()->id, 1);
  context.root()->child = peg::detail::tree_access::pool(context).acquire_node(2, text, text + 2);
  context.root()->child->next =
      peg::detail::tree_access::pool(context).acquire_node(2, text + 3, text + 5);
  peg::detail::tree_access::collapse(context, context.root());
  EXPECT_EQ(context.root()->id, 1);
  EXPECT_EQ(context.free_count(), 0);
}

TEST(tree_context_death, collapse_of_a_node_with_a_sibling_is_a_fatal_error) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        peg::tree_context context;
        peg::detail::tree_access::add_leaf(context, 1, text, text + 1);
        peg::detail::tree_access::add_leaf(context, 2, text + 1, text + 2);
        peg::detail::tree_access::collapse(context, context.root());
      },
      "Assertion failed: node->next == nullptr, file .*tree_context.hpp, line [0-9]+");
}

}  // namespace
