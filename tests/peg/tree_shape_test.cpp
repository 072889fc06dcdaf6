// Tree shapes on a small grammar of names, calls and negations: each policy's tree, derived by
// hand, from a plain build and from a traced one whose replay gives the same tree and pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "peg/peg_tree.hpp"
#include "peg/trace.hpp"
#include "tree_dump.hpp"

namespace {

constexpr peg::rule_id list_id = 0;
constexpr peg::rule_id call_id = 1;
constexpr peg::rule_id args_id = 2;
constexpr peg::rule_id negation_id = 3;
constexpr peg::rule_id name_id = 4;

constexpr peg_trees::testing::dump_name names[] = {
    {list_id, "list"},         {call_id, "call"}, {args_id, "args"},
    {negation_id, "negation"}, {name_id, "name"},
};

// list <- operand (' ' operand)*;  operand <- call / negation / name;
// call <- name '(' args ')';  args <- (operand (',' operand)*)?;  negation <- '-' operand
template <class Build>
struct calls {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;

  struct operand;
  struct name : leaf<name_id, peg::range_run<'a', 'z'>> {};
  struct args
      : node<args_id,
             peg::opt<peg::seq<peg::outlined<operand>,
                               peg::star<peg::seq<peg::one<','>, peg::outlined<operand>>>>>> {};
  struct call : node<call_id, peg::seq<name, peg::one<'('>, args, peg::one<')'>>> {};
  struct negation : node<negation_id, peg::seq<peg::one<'-'>, peg::outlined<operand>>> {};
  struct operand : peg::choice<call, negation, name> {};
  struct list : node<list_id, peg::seq<operand, peg::star<peg::seq<peg::one<' '>, operand>>>> {};
  struct text : peg::seq<list, peg::end_of_text> {};
};

// The policies: a syntax tree that keeps calls and negations and splices the arguments into
// the call, the same without the kept rules, a parse tree without empty argument lists, and one
// whose top-level list is spliced into the root chain.
constexpr peg::shape_policy kept_calls =
    &peg::rule_shapes<peg::shape::fold, peg::on<peg::shape::keep, call_id, negation_id>,
                      peg::on<peg::shape::splice, args_id>>::of;
constexpr peg::shape_policy spliced_args =
    &peg::rule_shapes<peg::shape::fold, peg::on<peg::shape::splice, args_id>>::of;
constexpr peg::shape_policy no_empty_args =
    &peg::rule_shapes<peg::shape::keep, peg::on<peg::shape::drop_empty, args_id>>::of;
constexpr peg::shape_policy spliced_list =
    &peg::rule_shapes<peg::shape::keep, peg::on<peg::shape::splice, list_id>>::of;

struct outcome {
  bool matched = false;
  std::string tree;
  int nodes_in_use = 0;
  bool replay_agrees = false;
};

template <class Context>
int in_use(const Context& context) {
  return context.allocated_count() - context.free_count();
}

// Builds plainly, then traced; the two must agree, and the trace's replay must give the traced
// build's tree, counts and free list.
template <peg::shape_policy Shape>
outcome build(std::string_view text) {
  using rule = typename calls<peg::build_tree<Shape>>::text;
  outcome result;
  peg::tree_context plain;
  result.matched = peg::parse<rule>(text, plain);
  result.tree = peg_trees::testing::dump_chain(plain.root(), text.data(), names);
  result.nodes_in_use = in_use(plain);

  peg::trace_context<> traced;
  traced.set_trace_origin(text.data());
  const bool traced_matched = peg::parse<rule>(text, traced);
  peg::trace_replay replay;
  result.replay_agrees =
      traced_matched == result.matched && replay.apply_all(traced.trace()) &&
      peg_trees::testing::dump_chain(traced.root(), text.data(), names) == result.tree &&
      peg_trees::testing::dump_chain(replay, replay.root(), names) == result.tree &&
      replay.allocated_count() == traced.allocated_count() &&
      replay.free_count() == traced.free_count() && in_use(traced) == result.nodes_in_use;
  return result;
}

struct shape_case {
  const char* name;
  outcome (*build)(std::string_view text);
  const char* text;
  const char* tree;  // empty when the text is rejected
};

class tree_shapes : public testing::TestWithParam<shape_case> {};

TEST_P(tree_shapes, build_the_hand_derived_tree_and_replay_it) {
  const shape_case& c = GetParam();
  const outcome result = c.build(c.text);
  EXPECT_EQ(result.matched, *c.tree != '\0');
  EXPECT_EQ(result.tree, c.tree);
  // Every node the pool holds is in the tree or on the free list.
  EXPECT_EQ(result.nodes_in_use, std::count(c.tree, c.tree + std::strlen(c.tree), '['));
  EXPECT_TRUE(result.replay_agrees);
}

INSTANTIATE_TEST_SUITE_P(
    table, tree_shapes,
    testing::Values(
        // "f(x) -y g()": a call with an argument, a negation, a call without arguments.
        shape_case{"parse_tree", build<&peg::parse_tree_shape>, "f(x) -y g()",
                   "list[0,11)(call[0,4)(name[0,1) args[2,3)(name[2,3))) negation[5,7)(name[6,7)) "
                   "call[8,11)(name[8,9) args[10,10)))"},
        shape_case{"syntax_tree", build<&peg::syntax_tree_shape>, "f(x) -y g()",
                   "list[0,11)(call[0,4)(name[0,1) name[2,3)) name[6,7) "
                   "call[8,11)(name[8,9) args[10,10)))"},
        shape_case{"kept_calls", build<kept_calls>, "f(x) -y g()",
                   "list[0,11)(call[0,4)(name[0,1) name[2,3)) negation[5,7)(name[6,7)) "
                   "call[8,11)(name[8,9)))"},
        shape_case{"spliced_args", build<spliced_args>, "f(x) -y g()",
                   "list[0,11)(call[0,4)(name[0,1) name[2,3)) name[6,7) name[8,9))"},
        shape_case{"no_empty_args", build<no_empty_args>, "f(x) -y g()",
                   "list[0,11)(call[0,4)(name[0,1) args[2,3)(name[2,3))) negation[5,7)(name[6,7)) "
                   "call[8,11)(name[8,9)))"},
        shape_case{"spliced_list", build<spliced_list>, "f(x) -y g()",
                   "call[0,4)(name[0,1) args[2,3)(name[2,3))) negation[5,7)(name[6,7)) "
                   "call[8,11)(name[8,9) args[10,10))"},
        // "-f(x,y)": one negation of a call with two arguments.
        shape_case{"parse_tree_nested", build<&peg::parse_tree_shape>, "-f(x,y)",
                   "list[0,7)(negation[0,7)(call[1,7)(name[1,2) args[3,6)(name[3,4) name[5,6)))))"},
        shape_case{"syntax_tree_nested", build<&peg::syntax_tree_shape>, "-f(x,y)",
                   "call[1,7)(name[1,2) args[3,6)(name[3,4) name[5,6)))"},
        shape_case{"kept_calls_nested", build<kept_calls>, "-f(x,y)",
                   "negation[0,7)(call[1,7)(name[1,2) name[3,4) name[5,6)))"},
        shape_case{"spliced_args_nested", build<spliced_args>, "-f(x,y)",
                   "call[1,7)(name[1,2) name[3,4) name[5,6))"},
        shape_case{"spliced_list_nested", build<spliced_list>, "-f(x,y)",
                   "negation[0,7)(call[1,7)(name[1,2) args[3,6)(name[3,4) name[5,6))))"},
        // A lone name, and a text that is rejected after nodes were spliced and dropped.
        shape_case{"spliced_list_of_a_name", build<spliced_list>, "a", "name[0,1)"},
        shape_case{"kept_calls_rejected", build<kept_calls>, "f(g() x", ""},
        shape_case{"no_empty_args_rejected", build<no_empty_args>, "f(g() x", ""},
        shape_case{"spliced_list_rejected", build<spliced_list>, "a b(", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The trace of a splice and of a drop, event by event as peg/trace_event.hpp orders them: the
// children that a splice brings keep their numbers and take the spliced node's parent, so the
// leaf linked after them is its sibling, and takes the node the splice gave back.
template <class Build>
struct wrapped {
  struct item : Build::template leaf<name_id, peg::one<'x'>> {};
  struct inner : Build::template node<args_id, peg::opt<item>> {};
  struct tail : Build::template leaf<name_id, peg::one<'y'>> {};
  struct outer : Build::template node<list_id, peg::seq<inner, peg::one<';'>, tail>> {};
};

constexpr peg::shape_policy splice_inner =
    &peg::rule_shapes<peg::shape::keep, peg::on<peg::shape::splice, args_id>>::of;
constexpr peg::shape_policy drop_inner =
    &peg::rule_shapes<peg::shape::keep, peg::on<peg::shape::drop_empty, args_id>>::of;

template <peg::shape_policy Shape>
std::string trace_of(std::string_view text) {
  peg::trace_context<> context;
  context.set_trace_origin(text.data());
  EXPECT_TRUE(peg::parse<typename wrapped<peg::build_tree<Shape>>::outer>(text, context));
  std::ostringstream out;
  peg::print_trace(out, context.trace(), names);
  return out.str();
}

TEST(shape_trace, a_splice_and_a_drop_are_edits_of_their_own) {
  EXPECT_EQ(trace_of<splice_inner>("x;y"),
            "enter node list @0\n"
            "acquire #0 list @0-0 new [allocated 1 free 0]\n"
            "link #0 top first\n"
            "enter node args @0\n"
            "acquire #1 args @0-0 new [allocated 2 free 0]\n"
            "link #1 under #0 first\n"
            "enter leaf name @0\n"
            "acquire #2 name @0-1 new [allocated 3 free 0]\n"
            "link #2 under #1 first\n"
            "match leaf name @0-1\n"
            "keep #1 @0-1\n"
            "splice #1 [allocated 3 free 1]\n"
            "match node args @0-1\n"
            "enter leaf name @2\n"
            "acquire #1 name @2-3 reused [allocated 3 free 0]\n"
            "link #1 under #0 after #2\n"
            "match leaf name @2-3\n"
            "keep #0 @0-3\n"
            "match node list @0-3\n");
  EXPECT_EQ(trace_of<drop_inner>(";y"),
            "enter node list @0\n"
            "acquire #0 list @0-0 new [allocated 1 free 0]\n"
            "link #0 top first\n"
            "enter node args @0\n"
            "acquire #1 args @0-0 new [allocated 2 free 0]\n"
            "link #1 under #0 first\n"
            "enter leaf name @0\n"
            "fail leaf name @0\n"
            "keep #1 @0-0\n"
            "drop #1 [allocated 2 free 1]\n"
            "match node args @0-0\n"
            "enter leaf name @1\n"
            "acquire #1 name @1-2 reused [allocated 2 free 0]\n"
            "link #1 under #0 first\n"
            "match leaf name @1-2\n"
            "keep #0 @0-2\n"
            "match node list @0-2\n");
}

// A fold that no match of a rule's body can apply is made a keep: the body links nothing, or
// every match leaves two or more nodes. Derived by hand from the grammar above: a call leaves its
// name and its args node (one node whether args folds or is kept, none when it is spliced); a
// negation leaves what its operand leaves, which a recursion point through a choice does not
// say; a list may leave a single operand; args may leave none or one.
template <peg::shape_policy Shape, class Rule>
constexpr peg::shape applied() {
  using body = peg::detail::operand_of<Rule>;
  return peg::detail::applied_shape<Shape(Rule::id), body>();
}

template <peg::shape_policy Shape>
using rules_of = calls<peg::build_tree<Shape>>;

static_assert(applied<&peg::syntax_tree_shape, rules_of<&peg::syntax_tree_shape>::call>() ==
              peg::shape::keep);
static_assert(applied<&peg::syntax_tree_shape, rules_of<&peg::syntax_tree_shape>::negation>() ==
              peg::shape::fold);
static_assert(applied<&peg::syntax_tree_shape, rules_of<&peg::syntax_tree_shape>::list>() ==
              peg::shape::fold);
static_assert(applied<&peg::syntax_tree_shape, rules_of<&peg::syntax_tree_shape>::args>() ==
              peg::shape::fold);
static_assert(applied<spliced_args, rules_of<spliced_args>::call>() == peg::shape::fold);
static_assert(applied<no_empty_args, rules_of<no_empty_args>::args>() == peg::shape::drop_empty);
static_assert(applied<spliced_list, rules_of<spliced_list>::list>() == peg::shape::splice);

// The fewest nodes a match leaves, counted up to two, over the runtime's combinators.
struct letter : peg::range_run<'a', 'z'> {};
using one_leaf = peg::detail::leaf_rule<name_id, letter>;
using folded_node = peg::detail::node_rule<peg::shape::fold, call_id, one_leaf>;
using spliced_node = peg::detail::node_rule<peg::shape::splice, call_id, one_leaf>;
static_assert(peg::detail::fewest_links<letter>() == 0);
static_assert(peg::detail::fewest_links<one_leaf>() == 1);
static_assert(peg::detail::fewest_links<folded_node>() == 1);
static_assert(peg::detail::fewest_links<spliced_node>() == 0);
static_assert(peg::detail::fewest_links<peg::seq<one_leaf, letter, one_leaf, one_leaf>>() == 2);
static_assert(peg::detail::fewest_links<peg::choice<peg::seq<one_leaf, one_leaf>, one_leaf>>() ==
              1);
static_assert(peg::detail::fewest_links<peg::plus<peg::seq<one_leaf, one_leaf>>>() == 2);
static_assert(peg::detail::fewest_links<peg::star<peg::seq<one_leaf, one_leaf>>>() == 0);
static_assert(peg::detail::fewest_links<peg::opt<peg::seq<one_leaf, one_leaf>>>() == 0);
static_assert(peg::detail::fewest_links<peg::at<peg::seq<one_leaf, one_leaf>>>() == 0);
static_assert(peg::detail::fewest_links<peg::seq<peg::outlined<folded_node>, one_leaf>>() == 2);
static_assert(peg::detail::fewest_links<peg::seq<peg::outlined<spliced_node>, one_leaf>>() == 1);
// A body that links nothing leaves no child to fold.
static_assert(peg::detail::applied_shape<peg::shape::fold, letter>() == peg::shape::keep);
static_assert(peg::detail::applied_shape<peg::shape::fold, one_leaf>() == peg::shape::fold);

// The folds made keeps build the trees of the table above; here a call whose args fold into
// their one argument, under a call that is itself the only argument of an outer one.
TEST(applied_shapes, a_call_keeps_its_two_children_where_its_args_fold) {
  const outcome result = build<&peg::syntax_tree_shape>("f(g(x))");
  EXPECT_TRUE(result.matched);
  EXPECT_EQ(result.tree, "call[0,7)(name[0,1) call[2,6)(name[2,3) name[4,5)))");
  EXPECT_EQ(result.nodes_in_use, 5);
  EXPECT_TRUE(result.replay_agrees);
}

}  // namespace
