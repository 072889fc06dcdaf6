#include <gtest/gtest.h>

#include "peg/node_pool.hpp"

namespace {

const char text[] = "abc";

TEST(node_pool, follows_the_free_list_sequence) {
  peg::node_pool pool;
  peg::tree_node* const x = pool.acquire_node(1, text, text + 1);
  peg::tree_node* const y = pool.acquire_node(2, text, text + 2);
  peg::tree_node* const z = pool.acquire_node(3, text, text + 3);
  EXPECT_EQ(pool.allocated_count(), 3);
  EXPECT_EQ(pool.free_count(), 0);

  x->child = y;
  x->next = z;
  pool.release_chain(x);
  // Post-order, siblings first to last: Y, X, Z; the last freed is the head.
  EXPECT_EQ(pool.free_count(), 3);
  EXPECT_EQ(pool.allocated_count(), 3);
  EXPECT_EQ(z->next, x);
  EXPECT_EQ(x->next, y);
  EXPECT_EQ(y->next, nullptr);
  EXPECT_EQ(x->child, nullptr);

  EXPECT_EQ(pool.acquire_node(4, text, text), z);
  EXPECT_EQ(pool.free_count(), 2);
  EXPECT_EQ(pool.allocated_count(), 3);

  pool.drain();
  EXPECT_EQ(pool.free_count(), 0);
  EXPECT_EQ(pool.allocated_count(), 1);  // Z is still in use
  EXPECT_EQ(z->id, 4);
}

TEST(node_pool, reuse_gives_a_node_with_new_values_and_no_links) {
  peg::node_pool pool;
  peg::tree_node* const parent = pool.acquire_node(1, text, text + 3);
  peg::tree_node* const kid = pool.acquire_node(2, text, text + 1);
  peg::tree_node* const sibling = pool.acquire_node(3, text + 1, text + 2);
  parent->child = kid;
  kid->next = sibling;

  // Freed alone: its former child is untouched and stays in use.
  pool.free_node(parent);
  EXPECT_EQ(parent->child, nullptr);
  EXPECT_EQ(kid->next, sibling);
  EXPECT_EQ(pool.free_count(), 1);

  peg::tree_node* const again = pool.acquire_node(-100, text + 2, text + 3);
  EXPECT_EQ(again, parent);
  EXPECT_EQ(again->id, -100);
  EXPECT_EQ(again->begin, text + 2);
  EXPECT_EQ(again->end, text + 3);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(again->child, nullptr);
  EXPECT_EQ(pool.allocated_count(), 3);
  EXPECT_EQ(pool.free_count(), 0);
}

TEST(node_pool, release_chain_of_a_leaf_pushes_it_on_the_free_list) {
  peg::node_pool pool;
  peg::tree_node* const first = pool.acquire_node(1, text, text);
  peg::tree_node* const leaf = pool.acquire_node(2, text, text);
  pool.release_chain(first);
  pool.release_chain(leaf);
  pool.release_chain(nullptr);
  EXPECT_EQ(pool.free_count(), 2);
  EXPECT_EQ(leaf->next, first);
  EXPECT_EQ(leaf->child, nullptr);
}

TEST(node_pool, drain_deletes_only_free_nodes) {
  peg::node_pool pool;
  pool.drain();
  EXPECT_EQ(pool.allocated_count(), 0);
  peg::tree_node* const kept = pool.acquire_node(1, text, text);
  peg::tree_node* const freed = pool.acquire_node(2, text, text);
  pool.free_node(freed);
  pool.drain();
  EXPECT_EQ(pool.allocated_count(), 1);
  EXPECT_EQ(pool.free_count(), 0);
  EXPECT_EQ(kept->id, 1);
}

TEST(node_pool, counts_hold_across_block_boundaries) {
  // Small blocks so that the test crosses several of them.
  peg::node_pool pool(peg::node_pool::block_sizes{2, 4});
  peg::tree_node* first = nullptr;
  peg::tree_node** link = &first;
  for (int i = 0; i < 25; ++i) {
    *link = pool.acquire_node(i, text, text);
    link = &(*link)->next;
  }
  EXPECT_EQ(pool.allocated_count(), 25);
  int id = 0;
  for (const peg::tree_node* node = first; node != nullptr; node = node->next) {
    EXPECT_EQ(node->id, id++);
  }
  pool.release_chain(first);
  EXPECT_EQ(pool.free_count(), 25);
  pool.drain();
  EXPECT_EQ(pool.allocated_count(), 0);
  EXPECT_EQ(pool.free_count(), 0);
}

TEST(node_pool, delete_all_ends_nodes_in_use_and_free_and_the_pool_serves_again) {
  peg::node_pool pool(peg::node_pool::block_sizes{2, 4});
  peg::tree_node* first = nullptr;
  peg::tree_node** link = &first;
  for (int i = 0; i < 11; ++i) {
    *link = pool.acquire_node(i, text, text);
    link = &(*link)->next;
  }
  pool.release_chain(first->next->next);  // nine free, two in use
  first->next->next = nullptr;
  ASSERT_EQ(pool.free_count(), 9);

  pool.delete_all();
  EXPECT_EQ(pool.allocated_count(), 0);
  EXPECT_EQ(pool.free_count(), 0);

  // Nothing of the old free list is handed out again: the next node is a new one.
  peg::tree_node* const fresh = pool.acquire_node(7, text, text + 1);
  EXPECT_EQ(pool.allocated_count(), 1);
  EXPECT_EQ(pool.free_count(), 0);
  EXPECT_EQ(fresh->id, 7);
  EXPECT_EQ(fresh->next, nullptr);
  pool.free_node(fresh);
  EXPECT_EQ(pool.acquire_node(8, text, text), fresh);
}

}  // namespace
