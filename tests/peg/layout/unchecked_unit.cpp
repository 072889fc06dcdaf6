// Built with PEG_CHECKED=0 and NDEBUG; the test that compares the two files lives here.
#include <gtest/gtest.h>

#include "layout.hpp"

static_assert(!PEG_CHECKED, "this file needs the unchecked build");

namespace peg_trees::testing {

layout unchecked_layout() {
  return {sizeof(peg::tree_context), alignof(peg::tree_context), sizeof(peg::node_pool),
          sizeof(peg::tree_node)};
}

namespace {

TEST(one_layout, checked_and_unchecked_files_agree) {
  const layout checked = checked_layout();
  const layout unchecked = unchecked_layout();
  EXPECT_EQ(checked.context_size, unchecked.context_size);
  EXPECT_EQ(checked.context_alignment, unchecked.context_alignment);
  EXPECT_EQ(checked.pool_size, unchecked.pool_size);
  EXPECT_EQ(checked.node_size, unchecked.node_size);
}

// A context made here and filled there: "1+2" is an expr of three leaves, and after the build
// both files read the same tree and counts.
TEST(one_layout, a_context_made_in_one_file_is_filled_in_the_other) {
  peg::tree_context context;
  ASSERT_TRUE(build_checked("1+2", context));
  const peg::tree_node* const root = context.root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->next, nullptr);
  int children = 0;
  for (const peg::tree_node* child = root->child; child != nullptr; child = child->next) {
    ++children;
  }
  EXPECT_EQ(children, 3);
  // expr 0, mexpr 1, atom 2, int 3; 3 and 2 fold away and serve as '+' and its mexpr; atom 4 and
  // int 5 are new and fold away again.
  EXPECT_EQ(context.allocated_count(), 6);
  EXPECT_EQ(context.free_count(), 2);
}

}  // namespace
}  // namespace peg_trees::testing
