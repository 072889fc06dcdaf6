// The blocks that a pool gives back when it ends: kept for the next pools of the same thread up
// to the cache's bound, so that a later tree of the same size asks the heap for nothing; blocks of
// sizes the cache does not keep, the excess over the bound, and a thread's blocks when it ends go
// back to the heap. The allocation hook counts the heap's blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "allocation_hook.hpp"
#include "peg/node_pool.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg::detail::node_block_cache;

const char text[] = "abc";

// Acquires `count` nodes, frees every other one and acquires them again, so that the free list
// is used too; `nodes` receives the nodes in order of acquisition and makes no allocation when
// it has room for them.
void fill(peg::node_pool& pool, int count, std::vector<peg::tree_node*>& nodes) {
  nodes.clear();
  for (int i = 0; i < count; ++i) {
    nodes.push_back(pool.acquire_node(i, text, text + 1));
  }
  for (int i = 0; i < count; i += 2) {
    pool.free_node(nodes[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i < count; i += 2) {
    pool.acquire_node(i, text, text + 1);
  }
}

void fill(peg::node_pool& pool, int count) {
  std::vector<peg::tree_node*> nodes;
  fill(pool, count, nodes);
}

class node_block_cache_test : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { peg::release_node_block_cache(); }
  void TearDown() override { peg::release_node_block_cache(); }
};

// Trees of one block, of the first two, and of many blocks of the largest size.
INSTANTIATE_TEST_SUITE_P(tree_sizes, node_block_cache_test, testing::Values(1, 300, 200000));

TEST_P(node_block_cache_test, a_later_pool_of_the_same_size_takes_the_kept_storage) {
  const int count = GetParam();
  std::vector<peg::tree_node*> first_nodes;
  {
    peg::node_pool pool;
    fill(pool, count, first_nodes);
  }
  ASSERT_GT(node_block_cache::of_this_thread().kept_bytes(), 0U);

  std::vector<peg::tree_node*> nodes;
  nodes.reserve(first_nodes.size());
  const std::int64_t allocations_before = hook::allocations();
  {
    peg::node_pool pool;
    fill(pool, count, nodes);
    EXPECT_EQ(hook::allocations(), allocations_before) << "a block came from the heap";
    // The counts and the free list are the pool's own, whatever storage it carves.
    EXPECT_EQ(pool.allocated_count(), count);
    EXPECT_EQ(pool.free_count(), 0);
    // Each block size is kept newest first, and there is one block of each size below the
    // largest, so the first block, and the first node in it, is the one the first pool used.
    EXPECT_EQ(nodes.front(), first_nodes.front());
    pool.free_node(nodes.back());
    EXPECT_EQ(pool.acquire_node(-1, text, text), nodes.back());
  }
}

TEST_P(node_block_cache_test, release_gives_every_kept_block_back_to_the_heap) {
  const std::int64_t live_before = hook::live_allocations();
  {
    peg::node_pool pool;
    fill(pool, GetParam());
  }
  EXPECT_GT(hook::live_allocations(), live_before);
  peg::release_node_block_cache();
  EXPECT_EQ(hook::live_allocations(), live_before);
  EXPECT_EQ(node_block_cache::of_this_thread().kept_bytes(), 0U);
}

TEST_P(node_block_cache_test, a_thread_gives_its_blocks_back_when_it_ends) {
  const std::int64_t live_before = hook::live_allocations();
  std::int64_t live_in_thread = 0;
  std::thread worker([&] {
    {
      peg::node_pool pool;
      fill(pool, GetParam());
    }
    live_in_thread = hook::live_allocations();
  });
  worker.join();
  EXPECT_GT(live_in_thread, live_before);
  EXPECT_EQ(hook::live_allocations(), live_before);
  EXPECT_EQ(node_block_cache::of_this_thread().kept_bytes(), 0U) << "another thread's cache";
}

struct unkept_case {
  const char* name;
  peg::node_pool::block_sizes sizes;
};

class unkept_block_test : public testing::TestWithParam<unkept_case> {};

// Blocks below the smallest size kept, and sizes that are not powers of two.
INSTANTIATE_TEST_SUITE_P(table, unkept_block_test,
                         testing::Values(unkept_case{"one_node", {1, 1}},
                                         unkept_case{"small", {2, 128}},
                                         unkept_case{"not_powers_of_two", {300, 1200}}),
                         [](const testing::TestParamInfo<unkept_case>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(unkept_block_test, blocks_of_other_sizes_go_back_to_the_heap) {
  peg::release_node_block_cache();
  const std::int64_t live_before = hook::live_allocations();
  {
    peg::node_pool pool(GetParam().sizes);
    fill(pool, 5000);
    EXPECT_GT(hook::live_allocations(), live_before);
  }
  EXPECT_EQ(hook::live_allocations(), live_before);
  EXPECT_EQ(node_block_cache::of_this_thread().kept_bytes(), 0U);
}

TEST(node_block_cache, keeps_no_more_than_its_bound) {
  peg::release_node_block_cache();
  // More nodes than the bound holds: the blocks beyond it go back to the heap.
  const auto count = static_cast<int>(2 * node_block_cache::byte_limit / sizeof(peg::tree_node));
  const std::int64_t live_before = hook::live_allocations();
  {
    peg::node_pool pool;
    for (int i = 0; i < count; ++i) {
      pool.acquire_node(i, text, text);
    }
  }
  const std::size_t kept = node_block_cache::of_this_thread().kept_bytes();
  EXPECT_LE(kept, node_block_cache::byte_limit);
  // The largest blocks (3 MB) fill it to within one block.
  EXPECT_GT(kept, node_block_cache::byte_limit - (std::size_t{4} << 20));
  peg::release_node_block_cache();
  EXPECT_EQ(hook::live_allocations(), live_before);
}

}  // namespace
