#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "peg/compact_node.hpp"
#include "peg/node_pool.hpp"
#include "peg/tree_node.hpp"

namespace {

const char text[] = "abc";

// Every case holds for the pool of either node type.
template <class Node>
class node_pool : public testing::Test {};
using node_types = testing::Types<peg::tree_node, peg::compact_node>;
TYPED_TEST_SUITE(node_pool, node_types);

TYPED_TEST(node_pool, follows_the_free_list_sequence) {
  peg::basic_node_pool<TypeParam> pool;
  pool.start_text(text);
  TypeParam* const x = pool.acquire_node(1, text, text + 1);
  TypeParam* const y = pool.acquire_node(2, text, text + 2);
  TypeParam* const z = pool.acquire_node(3, text, text + 3);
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

TYPED_TEST(node_pool, reuse_gives_a_node_with_new_values_and_no_links) {
  peg::basic_node_pool<TypeParam> pool;
  pool.start_text(text);
  TypeParam* const parent = pool.acquire_node(1, text, text + 3);
  TypeParam* const kid = pool.acquire_node(2, text, text + 1);
  TypeParam* const sibling = pool.acquire_node(3, text + 1, text + 2);
  parent->child = kid;
  kid->next = sibling;

  // Freed alone: its former child is untouched and stays in use.
  pool.free_node(parent);
  EXPECT_EQ(parent->child, nullptr);
  EXPECT_EQ(kid->next, sibling);
  EXPECT_EQ(pool.free_count(), 1);

  TypeParam* const again = pool.acquire_node(-100, text + 2, text + 3);
  EXPECT_EQ(again, parent);
  EXPECT_EQ(again->id, -100);
  EXPECT_EQ(peg::node_begin(*again), text + 2);
  EXPECT_EQ(peg::node_end(*again), text + 3);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(again->child, nullptr);
  EXPECT_EQ(pool.allocated_count(), 3);
  EXPECT_EQ(pool.free_count(), 0);
}

TYPED_TEST(node_pool, release_chain_of_a_leaf_pushes_it_on_the_free_list) {
  peg::basic_node_pool<TypeParam> pool;
  pool.start_text(text);
  TypeParam* const first = pool.acquire_node(1, text, text);
  TypeParam* const leaf = pool.acquire_node(2, text, text);
  pool.release_chain(first);
  pool.release_chain(leaf);
  pool.release_chain(nullptr);
  EXPECT_EQ(pool.free_count(), 2);
  EXPECT_EQ(leaf->next, first);
  EXPECT_EQ(leaf->child, nullptr);
}

TYPED_TEST(node_pool, drain_deletes_only_free_nodes) {
  peg::basic_node_pool<TypeParam> pool;
  pool.start_text(text);
  pool.drain();
  EXPECT_EQ(pool.allocated_count(), 0);
  TypeParam* const kept = pool.acquire_node(1, text, text);
  TypeParam* const freed = pool.acquire_node(2, text, text);
  pool.free_node(freed);
  pool.drain();
  EXPECT_EQ(pool.allocated_count(), 1);
  EXPECT_EQ(pool.free_count(), 0);
  EXPECT_EQ(kept->id, 1);
}

TYPED_TEST(node_pool, counts_hold_across_block_boundaries) {
  // Small blocks so that the test crosses several of them.
  peg::basic_node_pool<TypeParam> pool(typename peg::basic_node_pool<TypeParam>::block_sizes{2, 4});
  pool.start_text(text);
  peg::link_of<TypeParam> first = nullptr;
  peg::link_of<TypeParam>* link = &first;
  for (int i = 0; i < 25; ++i) {
    *link = pool.acquire_node(i, text, text);
    link = &(*link)->next;
    // Blocks of 2, 4, 4, ... nodes: the count holds on both sides of every boundary.
    ASSERT_EQ(pool.allocated_count(), i + 1);
  }
  EXPECT_EQ(pool.allocated_count(), 25);
  int id = 0;
  for (const TypeParam* node = first; node != nullptr; node = node->next) {
    EXPECT_EQ(node->id, id++);
  }
  pool.release_chain(first);
  EXPECT_EQ(pool.free_count(), 25);
  pool.drain();
  EXPECT_EQ(pool.allocated_count(), 0);
  EXPECT_EQ(pool.free_count(), 0);
}

TYPED_TEST(node_pool, delete_all_ends_nodes_in_use_and_free_and_the_pool_serves_again) {
  peg::basic_node_pool<TypeParam> pool(typename peg::basic_node_pool<TypeParam>::block_sizes{2, 4});
  pool.start_text(text);
  peg::link_of<TypeParam> first = nullptr;
  peg::link_of<TypeParam>* link = &first;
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
  TypeParam* const fresh = pool.acquire_node(7, text, text + 1);
  EXPECT_EQ(pool.allocated_count(), 1);
  EXPECT_EQ(pool.free_count(), 0);
  EXPECT_EQ(fresh->id, 7);
  EXPECT_EQ(fresh->next, nullptr);
  pool.free_node(fresh);
  EXPECT_EQ(pool.acquire_node(8, text, text), fresh);
}

// Frees, reuses, drains and new nodes in a long mixed run over blocks of 2, 4, 4, ... nodes, so
// that nodes are freed and handed out again at every distance from a block's end, its last slot
// included, checked at each step against the pool's contract: the last node freed is the next
// handed out, a new node is made only while none is free (at an address never handed out
// before, in the block's next slot), and the counts follow.
TYPED_TEST(node_pool, reuses_free_nodes_before_new_ones_at_every_block_boundary) {
  peg::basic_node_pool<TypeParam> pool(typename peg::basic_node_pool<TypeParam>::block_sizes{2, 4});
  pool.start_text(text);
  std::vector<std::pair<TypeParam*, int>> in_use;  // each node and the id it was given
  std::vector<TypeParam*> free_stack;
  std::vector<TypeParam*> made;
  std::size_t used = 0;  // the bytes of the pool's blocks, and their number
  std::size_t blocks = 0;
  std::uint32_t state = 12345;
  const auto next_random = [&state](std::uint32_t bound) {
    state = state * 1103515245U + 12345U;
    return (state >> 16) % bound;
  };
  for (int step = 0; step < 400; ++step) {
    const std::uint32_t choice = next_random(20);
    if (choice == 0) {
      pool.drain();
      free_stack.clear();
    } else if (choice < 9 && !in_use.empty()) {
      const std::size_t at = next_random(static_cast<std::uint32_t>(in_use.size()));
      TypeParam* const node = in_use[at].first;
      in_use.erase(in_use.begin() + static_cast<std::ptrdiff_t>(at));
      pool.free_node(node);
      free_stack.push_back(node);
    } else {
      TypeParam* const node = pool.acquire_node(step, text, text + 1);
      if (!free_stack.empty()) {
        ASSERT_EQ(node, free_stack.back()) << "step " << step;
        free_stack.pop_back();
      } else {
        ASSERT_EQ(std::find(made.begin(), made.end(), node), made.end()) << "step " << step;
        made.push_back(node);
      }
      ASSERT_EQ(node->id, step);
      ASSERT_EQ(node->next, nullptr);
      ASSERT_EQ(node->child, nullptr);
      in_use.emplace_back(node, step);
    }
    if (pool.budget().used() != used) {
      used = pool.budget().used();
      ++blocks;
    }
    ASSERT_EQ(pool.free_count(), static_cast<std::int32_t>(free_stack.size())) << "step " << step;
    ASSERT_EQ(pool.allocated_count(), static_cast<std::int32_t>(in_use.size() + free_stack.size()))
        << "step " << step;
  }
  // Only nodes made took storage: blocks of 2, then 4 nodes each, every one filled before the next.
  EXPECT_EQ(blocks, made.size() <= 2 ? std::size_t{1} : 1 + (made.size() - 2 + 3) / 4);
  // No two nodes in use share storage: each kept the id it was given.
  for (const auto& [node, id] : in_use) {
    EXPECT_EQ(node->id, id);
  }
  EXPECT_GT(made.size(), 40U);  // the run crossed many blocks
}

// The compact node's layout: five 32-bit fields (the span's start and length, the id and the two
// links), 20 bytes on every platform.
static_assert(sizeof(peg::compact_node) == std::size_t{5} * 4);
static_assert(alignof(peg::compact_node) == 4);
static_assert(sizeof(peg::compact_link) == 4);
static_assert(!std::is_polymorphic_v<peg::compact_node>);
static_assert(std::is_polymorphic_v<peg::tree_node>);

TEST(compact_node, keeps_its_span_against_the_pool_text) {
  static const char long_text[] = "0123456789";
  peg::compact_node_pool pool;
  pool.start_text(long_text);
  const peg::compact_node* const node = pool.acquire_node(3, long_text + 2, long_text + 9);
  EXPECT_EQ(node->length, 7U);
  EXPECT_EQ(peg::node_begin(*node), long_text + 2);
  EXPECT_EQ(peg::node_end(*node), long_text + 9);
  EXPECT_EQ(peg::compact_node::max_length, 4294967295U);  // 2^32 - 1
  EXPECT_TRUE(pool.makes_nodes_in_text());
  // The nodes the pool holds move with its text onto a copy, at the same offsets; new nodes wait
  // for the next text.
  static const char copy[] = "abcdefghij";
  pool.move_text(copy);
  EXPECT_EQ(pool.text(), copy);
  EXPECT_FALSE(pool.makes_nodes_in_text());
  EXPECT_EQ(peg::node_begin(*node), copy + 2);
  EXPECT_EQ(peg::node_end(*node), copy + 9);
  pool.start_text(copy);
  EXPECT_TRUE(pool.makes_nodes_in_text());
  const peg::compact_node* const later = pool.acquire_node(4, copy + 5, copy + 6);
  EXPECT_EQ(peg::node_begin(*later), copy + 5);
  EXPECT_EQ(peg::node_end(*later), copy + 6);
}

// More chunk numbers than there are is refused with std::bad_alloc before any is given: at most
// 2^18 - 1 numbers (1 .. 2^18 - 1) exist with 14 offset bits of a 32-bit link.
TEST(compact_chunks, asking_for_more_numbers_than_there_are_is_a_bad_alloc) {
  static_assert(peg::detail::compact_chunk_limit == 262144U);
  EXPECT_THROW(
      peg::detail::compact_chunk_table::number_chunks(nullptr, peg::detail::compact_chunk_limit),
      std::bad_alloc);
  // Nothing was numbered: a pool still gets its chunks.
  peg::compact_node_pool pool;
  pool.start_text(text);
  const peg::compact_link link = pool.acquire_node(1, text, text + 1);
  EXPECT_NE(link.value(), 0U);
  EXPECT_EQ(link->id, 1);
}

// Compact nodes link through 32-bit links that name a chunk of 64 KiB and a place in it; a block
// of more nodes than one chunk holds spans several chunks.
constexpr std::size_t chunk_bytes = std::size_t{1} << 16;
constexpr std::size_t header_bytes = 32;

// Links `count` nodes of `pool` into one chain, ids 0, 1, ... in order, and returns its head.
peg::compact_node* make_chain(peg::compact_node_pool& pool, int count) {
  pool.start_text(text);
  peg::compact_link first = nullptr;
  peg::compact_link* link = &first;
  for (int i = 0; i < count; ++i) {
    *link = pool.acquire_node(i, text, text + (i % 4));
    link = &(*link)->next;
  }
  return first;
}

// Walks the chain from `first` and says where it departs from ids 0 .. count - 1, or "".
std::string chain_fault(const peg::compact_node* first, int count) {
  int id = 0;
  for (const peg::compact_node* node = first; node != nullptr; node = node->next) {
    if (node->id != id) {
      return "id " + std::to_string(node->id) + " where " + std::to_string(id) + " belongs";
    }
    if (peg::node_end(*node) != text + (id % 4)) {
      return "node " + std::to_string(id) + " has another span";
    }
    ++id;
  }
  return id == count ? "" : "the chain ends after " + std::to_string(id) + " nodes";
}

struct chunked_block_case {
  const char* name;
  std::size_t first_nodes;
  std::size_t largest_nodes;
  int nodes;
};

class compact_chunks : public testing::TestWithParam<chunked_block_case> {};

TEST_P(compact_chunks, every_node_lies_in_one_chunk_and_its_link_names_it) {
  const chunked_block_case& c = GetParam();
  peg::compact_node_pool pool(
      peg::compact_node_pool::block_sizes::checked(c.first_nodes, c.largest_nodes));
  peg::compact_node* const first = make_chain(pool, c.nodes);
  EXPECT_EQ(chain_fault(first, c.nodes), "");
  std::vector<std::uintptr_t> seen;
  for (peg::compact_node* node = first; node != nullptr; node = node->next) {
    const auto address = reinterpret_cast<std::uintptr_t>(node);
    // Past the chunk's header (32 bytes: three 8-byte fields and the 4-byte number, padded to 8)
    // at a multiple of 20 bytes behind it, and not across the chunk's end.
    const std::size_t in_chunk = address % chunk_bytes;
    ASSERT_GE(in_chunk, header_bytes);
    ASSERT_EQ((in_chunk - header_bytes) % 20, 0U);
    ASSERT_LE(in_chunk + sizeof(peg::compact_node), chunk_bytes);
    // The link's low 14 bits are the offset in 4-byte units: 8 for the chunk's first node, then
    // 5 more per node.
    const peg::compact_link link = node;
    ASSERT_NE(link.value(), 0U);
    ASSERT_EQ(link.value() & 0x3FFFU, in_chunk / 4);
    ASSERT_EQ(static_cast<peg::compact_node*>(link), node);
    seen.push_back(address);
  }
  // A chain of more nodes than a chunk holds ((65536 - 32) / 20 = 3275) crosses chunk boundaries.
  std::vector<std::uintptr_t> chunks;
  for (const std::uintptr_t address : seen) {
    if (chunks.empty() || chunks.back() != address / chunk_bytes) {
      chunks.push_back(address / chunk_bytes);
    }
  }
  EXPECT_GE(chunks.size(), static_cast<std::size_t>(c.nodes) / 3275);
  // Every node was carved, across the chunks and blocks: the pool has made c.nodes of them.
  EXPECT_EQ(pool.allocated_count(), c.nodes);
  pool.release_chain(first);
  EXPECT_EQ(pool.free_count(), c.nodes);
  // The free list, last freed first, is the chain backwards: links of the free list too.
  for (int id = c.nodes - 1; id >= 0; --id) {
    ASSERT_EQ(pool.acquire_node(id, text, text)->id, id);
  }
  // Nodes from the free list are no new nodes; one more is.
  EXPECT_EQ(pool.allocated_count(), c.nodes);
  EXPECT_EQ(pool.free_count(), 0);
  static_cast<void>(pool.acquire_node(0, text, text));
  EXPECT_EQ(pool.allocated_count(), c.nodes + 1);
}

INSTANTIATE_TEST_SUITE_P(
    blocks, compact_chunks,
    testing::Values(chunked_block_case{"one_block_of_three_chunks_and_a_part", 8192, 8192, 8192},
                    chunked_block_case{"a_chunk_exactly", 3275, 3275, 3275 * 2},
                    chunked_block_case{"doubling_blocks", 256, 1 << 16, 100000},
                    chunked_block_case{"a_block_per_node", 1, 1, 300}),
    [](const testing::TestParamInfo<chunked_block_case>& info) { return info.param.name; });

TEST(compact_chunks, trees_of_two_pools_and_of_another_thread_keep_their_links) {
  auto a = std::make_unique<peg::compact_node_pool>();
  peg::compact_node* const chain_a = make_chain(*a, 6000);
  peg::compact_node_pool b;
  peg::compact_node* chain_b = nullptr;
  std::thread builder([&] { chain_b = make_chain(b, 7000); });
  builder.join();
  EXPECT_EQ(chain_fault(chain_a, 6000), "");
  EXPECT_EQ(chain_fault(chain_b, 7000), "");
  // The chunks of a pool that ends are numbered again for the next one; the others' links hold.
  a.reset();
  peg::compact_node_pool c;
  peg::compact_node* const chain_c = make_chain(c, 9000);
  EXPECT_EQ(chain_fault(chain_b, 7000), "");
  EXPECT_EQ(chain_fault(chain_c, 9000), "");
}

}  // namespace
