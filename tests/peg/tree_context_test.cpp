/*
 * Drives the tree-building contexts directly, without a grammar for most cases, and checks the
 * links and pool counts they leave behind. A context holds a root chain, an insertion point (the
 * address of the null link that the next node fills) and a pool whose allocated count includes the
 * nodes on its free list. Scopes link nodes at the insertion point and must be told to keep them
 * before they end; otherwise their nodes go back to the pool. The last case runs real parses over
 * a 4 GiB mapping to check the compact context's length limit.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "peg/config.hpp"
#include "peg/peg_tree.hpp"
#include "tree_dump.hpp"

namespace {

// Five characters, so cursors run from `text` to `text + 5`. The leaves here are linked by hand
// and need not correspond to what the characters say.
const char text[] = "12+34";

// Every case but the shape table's holds, and is run, for a context of either node type; the
// shape table runs each case on both.
using context_types = testing::Types<peg::tree_context, peg::compact_tree_context>;
// The fixtures are empty because each test builds its own context, so no nodes or counts carry
// over. Some share a name with a library type, which is why the tests spell the library's with
// `peg::`.
template <class Context>
class tree_context : public testing::Test {};
TYPED_TEST_SUITE(tree_context, context_types);
template <class Context>
class node_scope : public testing::Test {};
TYPED_TEST_SUITE(node_scope, context_types);
template <class Context>
class rollback_scope : public testing::Test {};
TYPED_TEST_SUITE(rollback_scope, context_types);
template <class Context>
class tree_context_death : public testing::Test {};
TYPED_TEST_SUITE(tree_context_death, context_types);

TYPED_TEST(tree_context, starts_empty_and_disposes_quietly) {
  TypeParam context;
  context.start_text(text);
  EXPECT_EQ(context.root(), nullptr);
  // With no node linked, the next one must become the root, so the insertion point is the root
  // link itself rather than a null pointer.
  EXPECT_EQ(peg::detail::tree_access::tail(context), peg::detail::tree_access::root_link(context));
  EXPECT_EQ(context.allocated_count(), 0);
  EXPECT_EQ(context.free_count(), 0);
}

TYPED_TEST(tree_context, add_leaf_links_at_the_insertion_point) {
  TypeParam context;
  context.start_text(text);
  peg::detail::tree_access::add_leaf(context, 2, text, text + 2);
  peg::detail::tree_access::add_leaf(context, -100, text + 2, text + 3);
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(context.root()->id, 2);
  ASSERT_NE(context.root()->next, nullptr);
  EXPECT_EQ(context.root()->next->id, -100);
  // The insertion point is now the second leaf's own `next` link; each leaf added moves it one
  // link along.
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next->next);
}

// A scope driven by hand as a rule drives it.
template <peg::shape Shape, class Context, class Body>
bool rule(Context& context, peg::cursor& at, peg::rule_id id, Body body) {
  // The scope takes the node's begin from `at` as it stands before the body runs, so it must be
  // constructed first. Leaving without `keep`, by a false return or an exception, makes its
  // destructor undo the node and all linked below it. The cursor is not reset here; the failing
  // bodies in these tests don't advance it.
  peg::detail::node_scope<Shape, peg::node_type_of<Context>> scope(context, id, at);
  if (!body()) {
    return false;
  }
  // Must come after the body, which has moved `at` to the end of the match by then.
  scope.keep(at);
  return true;
}

TYPED_TEST(node_scope, keeps_the_node_with_its_end_when_the_rule_matches) {
  TypeParam context;
  context.start_text(text);
  peg::cursor at = text;
  EXPECT_TRUE(rule<peg::shape::keep>(context, at, 7, [&] {
    peg::detail::tree_access::add_leaf(context, 2, at, at + 2);
    at += 2;
    return true;
  }));
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(context.root()->id, 7);
  EXPECT_EQ(peg::node_begin(*context.root()), text);
  EXPECT_EQ(peg::node_end(*context.root()), text + 2);
  ASSERT_NE(context.root()->child, nullptr);
  EXPECT_EQ(context.root()->child->id, 2);
  // While the body ran, new nodes went under #7; once the scope is done, the insertion point is
  // behind #7, so the next node becomes its sibling and not its child.
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
}

TYPED_TEST(node_scope, removes_the_node_and_its_children_when_the_rule_fails) {
  TypeParam context;
  context.start_text(text);
  peg::detail::tree_access::add_leaf(context, 2, text, text + 2);
  peg::cursor at = text + 2;
  EXPECT_FALSE(rule<peg::shape::keep>(context, at, 7, [&] {
    peg::detail::tree_access::add_leaf(context, -100, at, at + 1);
    return false;
  }));
  EXPECT_EQ(context.root()->next, nullptr);
  // The earlier leaf #2 survives, and the insertion point is back on its `next` link, where it was
  // before the rule started.
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
  // Leaf #2, the rule's node #7 and its leaf #-100 were each taken from the pool; the last two
  // came back, and they still count as allocated.
  EXPECT_EQ(context.allocated_count(), 3);
  EXPECT_EQ(context.free_count(), 2);
}

TYPED_TEST(node_scope, syntax_variant_folds_a_single_child_into_the_node) {
  TypeParam context;
  context.start_text(text);
  peg::cursor at = text;
  EXPECT_TRUE(rule<peg::shape::fold>(context, at, 7, [&] {
    peg::detail::tree_access::add_leaf(context, 2, at, at + 2);
    at += 2;
    return true;
  }));
  ASSERT_NE(context.root(), nullptr);
  EXPECT_EQ(context.root()->id, 2);
  EXPECT_EQ(context.root()->child, nullptr);
  // Both #7 and #2 were acquired, and folding gives one of them back. The surviving root carries
  // the child's id and has no children.
  EXPECT_EQ(context.allocated_count(), 2);
  EXPECT_EQ(context.free_count(), 1);
  EXPECT_EQ(peg::detail::tree_access::tail(context), &context.root()->next);
}

// A node rule of each shape, driven by hand, between a leaf linked before it (#9) and one linked
// at the insertion point it leaves (#5): its body links `children` leaves (#2, then #3).
struct shape_case {
  const char* name;
  peg::shape shape;
  // At most 3 fits the text: #9 takes one character, each child one, and #5 one more.
  int children;
  const char* tree;      // the top-level chain, rules by id
  int free_after_scope;  // the nodes the shape gave back to the pool
  int allocated;         // after #5, which takes a node given back first
};

class node_scope_shape : public testing::TestWithParam<shape_case> {};

template <peg::shape Shape, class Context>
void shaped_rule(Context& context, peg::cursor& at, int children) {
  // The result is not checked because the body always matches; only the shape decides what is left
  // in the tree.
  rule<Shape>(context, at, 7, [&] {
    for (int i = 0; i < children; ++i) {
      peg::detail::tree_access::add_leaf(context, 2 + i, at, at + 1);
      ++at;
    }
    return true;
  });
}

template <class Context>
void expect_shape(const shape_case& c) {
  Context context;
  context.start_text(text);
  peg::detail::tree_access::add_leaf(context, 9, text, text + 1);
  peg::cursor at = text + 1;
  // The shape is a template argument of the scope, so the table's run-time value has to be mapped
  // to an instantiation. A new shape needs a case here, or its rows would run no rule at all.
  switch (c.shape) {
    case peg::shape::keep:
      shaped_rule<peg::shape::keep>(context, at, c.children);
      break;
    case peg::shape::fold:
      shaped_rule<peg::shape::fold>(context, at, c.children);
      break;
    case peg::shape::splice:
      shaped_rule<peg::shape::splice>(context, at, c.children);
      break;
    case peg::shape::drop_empty:
      shaped_rule<peg::shape::drop_empty>(context, at, c.children);
      break;
  }
  // Checked before #5 is linked, since #5 would take a freed node and hide the count.
  EXPECT_EQ(context.free_count(), c.free_after_scope);
  // The insertion point must rest on a null link. After a splice with children that is the last
  // child's `next`; a stale one would make #5 overwrite a link or hang from a freed node.
  EXPECT_EQ(*peg::detail::tree_access::tail(context), nullptr);
  peg::detail::tree_access::add_leaf(context, 5, at, at + 1);
  EXPECT_EQ(peg_trees::testing::dump_chain(context.root(), text,
                                           std::span<const peg_trees::testing::dump_name>{}),
            c.tree);
  EXPECT_EQ(context.allocated_count(), c.allocated);
  // Zero for every row: a shape gives back at most one node, and #5 takes it.
  EXPECT_EQ(context.free_count(), 0);
}

TEST_P(node_scope_shape, shapes_the_node_and_leaves_the_insertion_point_behind_it) {
  {
    // The braces end this label before the second run, so a failure there is reported under its
    // own node type alone.
    SCOPED_TRACE("tree_node");
    expect_shape<peg::tree_context>(GetParam());
  }
  SCOPED_TRACE("compact_node");
  expect_shape<peg::compact_tree_context>(GetParam());
}

// For example, fold_one acquires #9, #7 and #2, gives one node back, and #5 reuses it: 1 free
// after the scope, 3 allocated. splice_two acquires #9, #7, #2 and #3, and #5 takes the node given
// back, so 4 are allocated. keep_two frees nothing, so #5 is a fifth node.
INSTANTIATE_TEST_SUITE_P(
    table, node_scope_shape,
    testing::Values(
        shape_case{"keep_empty", peg::shape::keep, 0, "#9[0,1) #7[1,1) #5[1,2)", 0, 3},
        shape_case{"keep_one", peg::shape::keep, 1, "#9[0,1) #7[1,2)(#2[1,2)) #5[2,3)", 0, 4},
        shape_case{"keep_two", peg::shape::keep, 2, "#9[0,1) #7[1,3)(#2[1,2) #3[2,3)) #5[3,4)", 0,
                   5},
        shape_case{"fold_empty", peg::shape::fold, 0, "#9[0,1) #7[1,1) #5[1,2)", 0, 3},
        shape_case{"fold_one", peg::shape::fold, 1, "#9[0,1) #2[1,2) #5[2,3)", 1, 3},
        shape_case{"fold_two", peg::shape::fold, 2, "#9[0,1) #7[1,3)(#2[1,2) #3[2,3)) #5[3,4)", 0,
                   5},
        shape_case{"splice_empty", peg::shape::splice, 0, "#9[0,1) #5[1,2)", 1, 2},
        shape_case{"splice_one", peg::shape::splice, 1, "#9[0,1) #2[1,2) #5[2,3)", 1, 3},
        shape_case{"splice_two", peg::shape::splice, 2, "#9[0,1) #2[1,2) #3[2,3) #5[3,4)", 1, 4},
        shape_case{"drop_empty_empty", peg::shape::drop_empty, 0, "#9[0,1) #5[1,2)", 1, 2},
        shape_case{"drop_empty_one", peg::shape::drop_empty, 1, "#9[0,1) #7[1,2)(#2[1,2)) #5[2,3)",
                   0, 4},
        shape_case{"drop_empty_two", peg::shape::drop_empty, 2,
                   "#9[0,1) #7[1,3)(#2[1,2) #3[2,3)) #5[3,4)", 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// A splice or a drop at the top of an empty tree leaves the root link as the insertion point.
TYPED_TEST(node_scope, a_spliced_or_dropped_first_node_leaves_the_root_link_the_insertion_point) {
  for (const bool splice : {true, false}) {
    TypeParam context;
    context.start_text(text);
    peg::cursor at = text;
    if (splice) {
      shaped_rule<peg::shape::splice>(context, at, 0);
    } else {
      shaped_rule<peg::shape::drop_empty>(context, at, 0);
    }
    EXPECT_EQ(context.root(), nullptr);
    EXPECT_EQ(peg::detail::tree_access::tail(context),
              peg::detail::tree_access::root_link(context));
    EXPECT_EQ(context.free_count(), 1);
  }
}

// A table policy: the first `on` that names a rule gives its shape, the default the others'.
TEST(rule_shapes, the_first_on_that_names_a_rule_decides) {
  using policy =
      peg::rule_shapes<peg::shape::fold, peg::on<peg::shape::keep, 1, 2>,
                       peg::on<peg::shape::splice, 2, 3>, peg::on<peg::shape::drop_empty, 4>>;
  // Rule 2 is named by both the keep and the splice entry, and the earlier entry wins. Rules 0 and
  // -100 are named nowhere and get the default fold.
  const struct {
    peg::rule_id id;
    peg::shape shape;
  } cases[] = {{1, peg::shape::keep},       {2, peg::shape::keep}, {3, peg::shape::splice},
               {4, peg::shape::drop_empty}, {0, peg::shape::fold}, {-100, peg::shape::fold}};
  for (const auto& c : cases) {
    EXPECT_EQ(policy::of(c.id), c.shape) << c.id;
  }
  EXPECT_EQ(peg::rule_shapes<peg::shape::splice>::of(1), peg::shape::splice);
}

TYPED_TEST(node_scope, an_exception_removes_what_the_rule_linked) {
  TypeParam context;
  context.start_text(text);
  peg::detail::tree_access::add_leaf(context, 2, text, text + 2);
  peg::cursor at = text + 2;
  // The body only throws, so its return type is spelled out: a deduced `void` could not be tested
  // by `rule`. The exception leaves `rule` before `keep`, and unwinding runs the scope's
  // destructor.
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

TYPED_TEST(rollback_scope, undoes_a_failed_step_and_keeps_a_successful_one) {
  TypeParam context;
  context.start_text(text);
  const auto step = [&](bool succeed) {
    // Unlike a node scope, this one links no node of its own; it only remembers where the context
    // stood, and `keep` takes no end.
    peg::detail::rollback_scope<peg::node_type_of<TypeParam>> scope(context);
    peg::detail::tree_access::add_leaf(context, -100, text + 2, text + 3);
    peg::detail::tree_access::add_leaf(context, 2, text + 3, text + 5);
    if (succeed) {
      scope.keep();
    }
    return succeed;
  };
  EXPECT_TRUE(step(true));
  auto* const after_first = peg::detail::tree_access::tail(context);
  EXPECT_FALSE(step(false));
  EXPECT_EQ(peg::detail::tree_access::tail(context), after_first);
  // Moving the insertion point back is not enough: the link must be null again, or the chain would
  // still lead into the freed leaves.
  EXPECT_EQ(*after_first, nullptr);
  // Two leaves from each step. The free list was empty when the second step began, so its leaves
  // were new nodes, and those two are what the rollback returned.
  EXPECT_EQ(context.allocated_count(), 4);
  EXPECT_EQ(context.free_count(), 2);
}

TYPED_TEST(tree_context, collapse_leaves_nodes_with_none_or_several_children) {
  TypeParam context;
  context.start_text(text);
  peg::detail::tree_access::add_leaf(context, 1, text, text + 5);
  peg::detail::tree_access::collapse(context, context.root());
  EXPECT_EQ(context.root()->id, 1);
  // The children are hung on the links directly, without moving the insertion point. They come
  // from the context's own pool, so its counts cover them.
  context.root()->child = peg::detail::tree_access::pool(context).acquire_node(2, text, text + 2);
  context.root()->child->next =
      peg::detail::tree_access::pool(context).acquire_node(2, text + 3, text + 5);
  peg::detail::tree_access::collapse(context, context.root());
  EXPECT_EQ(context.root()->id, 1);
  EXPECT_EQ(context.free_count(), 0);
}

// A check of the checked build, as the shapes' other checks of the tree's links are.
TYPED_TEST(tree_context_death, collapse_of_a_node_with_a_sibling_is_a_fatal_error) {
  if (!PEG_CHECKED) {
    GTEST_SKIP() << "the check is the checked build's";
  }
  // This style runs the test binary afresh for the death statement instead of continuing from a
  // bare fork. The statement builds its own context, and its root has #2 as a sibling, which
  // breaks the precondition of `collapse`.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TypeParam context;
        context.start_text(text);
        peg::detail::tree_access::add_leaf(context, 1, text, text + 1);
        peg::detail::tree_access::add_leaf(context, 2, text + 1, text + 2);
        peg::detail::tree_access::collapse(context, context.root());
      },
      "Assertion failed: node->next == nullptr, file .*tree_context.hpp, line [0-9]+");
}

// A text of 2^32 NUL bytes and its terminating NUL, mapped without reserving memory: the pages
// that a parse touches are all it costs.
class long_text {
 public:
  // 4294967296 bytes, which needs a 64-bit `std::size_t`.
  static constexpr std::size_t size = std::size_t{1} << 32;
  long_text()
      : data_(mmap(nullptr, size + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                   0)) {}
  // The object owns the mapping; a copy would unmap the same range twice.
  long_text(const long_text&) = delete;
  long_text& operator=(const long_text&) = delete;
  long_text(long_text&&) = delete;
  long_text& operator=(long_text&&) = delete;
  ~long_text() {
    if (data_ != MAP_FAILED) {
      munmap(data_, size + 1);
    }
  }
  // `mmap` reports failure as `MAP_FAILED`, not as null. Check this before calling `first`.
  [[nodiscard]] bool mapped() const { return data_ != MAP_FAILED; }
  // The first `bytes` NULs, followed by a NUL, so that no parse copies them.
  [[nodiscard]] peg::terminated_text first(std::size_t bytes) const {
    // `bytes` may be at most `size`: the terminator of the longest text is then the extra byte
    // mapped at offset `size`.
    return {static_cast<const char*>(data_), bytes};
  }

 private:
  void* data_;
};

// A leaf of at most one 'a', which matches the empty text at the start of the NULs.
using short_leaf = peg::build_parse_tree::leaf<1, peg::opt<peg::one<'a'>>>;

// A compact node spans at most 2^32 - 1 bytes: a compact context takes a text of that size and
// refuses one a byte longer before it reads any of it; the classic context takes both.
TEST(compact_tree_context, refuses_a_text_longer_than_a_span_before_reading_it) {
  const long_text nuls;
  if (!nuls.mapped()) {
    GTEST_SKIP() << "no address space for 4 GiB";
  }
  // 4294967295 bytes, the largest span, against 4294967296 for the text below.
  const peg::terminated_text longest = nuls.first(long_text::size - 1);
  const peg::terminated_text too_long = nuls.first(long_text::size);
  {
    peg::compact_tree_context context;
    EXPECT_THROW((void)peg::parse<short_leaf>(too_long, context), std::length_error);
    EXPECT_EQ(context.root(), nullptr);
    // The refusal comes before any node is acquired, so the context is still empty.
    EXPECT_EQ(context.allocated_count(), 0);
  }
  {
    peg::compact_tree_context context;
    // The optional 'a' doesn't match a NUL, so the leaf matches nothing and the parse succeeds
    // without consuming the text.
    ASSERT_TRUE(peg::parse<short_leaf>(longest, context));
    ASSERT_NE(context.root(), nullptr);
    EXPECT_EQ(context.root()->length, 0U);
  }
  peg::tree_context classic;
  ASSERT_TRUE(peg::parse<short_leaf>(too_long, classic));
  ASSERT_NE(classic.root(), nullptr);
  EXPECT_EQ(classic.root()->end, classic.root()->begin);
}

}  // namespace
