// Makes the heap fail at the 1st, 2nd, ... allocation of a tree build in turn. The pool gets
// blocks of one node, so every node it brings into being is one heap allocation and every such
// acquisition is a failure point. Each time the failure must leave the builder, leave the context
// empty and consistent, and leak nothing once the context is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "allocation_hook.hpp"
#include "grammar/tree_builders.hpp"
#include "peg/tree_context.hpp"
#include "tree_dump.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;

using builder = bool (*)(peg::cursor&, peg::tree_context&);

struct failure_case {
  const char* builder_name;
  builder build;
  const char* label;  // with the builder's name, the name of the case
  const char* text;
  bool list;  // a list keeps the trees it completed before the failure
};

void PrintTo(const failure_case& c, std::ostream* out) {
  *out << c.builder_name << " \"" << c.text << '"';
}

class allocation_failure_test : public testing::TestWithParam<failure_case> {};

constexpr peg::node_pool::block_sizes one_node_per_block{1, 1};

TEST_P(allocation_failure_test, every_failure_point_cleans_up) {
  const failure_case& c = GetParam();

  // A build without failure tells how many nodes, and so how many failure points, there are.
  std::int32_t failure_points = 0;
  {
    peg::tree_context context(one_node_per_block);
    peg::cursor at = c.text;
    ASSERT_TRUE(c.build(at, context));
    failure_points = context.allocated_count();
  }
  ASSERT_GT(failure_points, 0);

  for (std::int32_t n = 1; n <= failure_points + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const std::int64_t live_before = hook::live_allocations();
    bool threw = false;
    {
      peg::tree_context context(one_node_per_block);
      peg::cursor at = c.text;
      hook::fail_at(n);
      try {
        c.build(at, context);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      hook::fail_at(0);
      EXPECT_EQ(threw, n <= failure_points);
      if (threw) {
        // The scopes removed what the interrupted rules linked: the insertion point is the empty
        // end of the top-level chain, and every node not in the tree is on the free list.
        peg::tree_node** end_of_chain = peg::detail::tree_access::root_link(context);
        while (*end_of_chain != nullptr) {
          end_of_chain = &(*end_of_chain)->next;
        }
        EXPECT_EQ(peg::detail::tree_access::tail(context), end_of_chain);
        EXPECT_EQ(context.allocated_count(), n - 1);
        EXPECT_EQ(context.allocated_count() - context.free_count(),
                  peg_trees::testing::count_nodes(context.root()));
        if (!c.list) {
          EXPECT_EQ(context.root(), nullptr);
        }
      }
    }
    EXPECT_EQ(hook::live_allocations(), live_before) << "the disposed context leaked";
  }
}

#define BUILDER(name) #name, peg_trees::name

INSTANTIATE_TEST_SUITE_P(
    table, allocation_failure_test,
    testing::Values(failure_case{BUILDER(parse_tree_expr), "default", "2*(3+5)", false},
                    failure_case{BUILDER(syntax_tree_expr), "default", "2*(3+5)", false},
                    failure_case{BUILDER(parse_tree_expr), "long", "(1+2)*((3))-45*6", false},
                    failure_case{BUILDER(syntax_tree_expr), "long", "(1+2)*((3))-45*6", false},
                    failure_case{BUILDER(parse_tree_expr), "stops_early", "1+*2", false},
                    failure_case{BUILDER(parse_tree_list), "dangling_tail", "1+2 3*(4) 5+", true},
                    failure_case{BUILDER(syntax_tree_list), "dangling_tail", "1+2 3*(4) 5+", true}),
    [](const auto& info) { return std::string(info.param.builder_name) + '_' + info.param.label; });

}  // namespace
