// A run without a trace takes each rule's code as one threaded loop: nodes and leaves built in
// place, rollback scopes opened and released there, look-aheads that link released, recursion
// points called. On grammars that make each of these fail part-way, the verdicts, trees and
// pool counts are the ones derived by hand, the rule runs are counted as the instructions count
// them, and the free list is in the order that the instructions run one by one (a memoized run)
// leave it in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build_record.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "peg/compact_node.hpp"
#include "peg/tree_context.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace support = peg_trees::testing;

// A choice of two node rules: `pair` links its first leaf and then fails at a missing '=',
// releasing its node and the leaf, which `single` takes again.
const char* const nodes =
    "node:keep top <- item (',' item)* !.\n"
    "item <- pair / single\n"
    "node:keep pair <- atom '=' atom\n"
    "node:keep single <- atom\n"
    "leaf atom <- [a-z]+\n";

// Alternatives without a node of their own that link a leaf and then fail: each runs in a
// rollback scope, which releases the leaf before the next alternative.
const char* const scopes =
    "node:keep top <- item (',' item)* !.\n"
    "item <- atom '=' atom / atom '!' / atom\n"
    "leaf atom <- [a-z]+\n";

// Look-aheads whose operand links a leaf: the leaf is released whether the operand matched or
// not, and a failed `&` fails the node around it.
const char* const looks =
    "node:keep top <- (def / use)* !.\n"
    "node:keep def <- &(atom '=') atom '=' atom ';'\n"
    "node:keep use <- !(atom '=') atom ';'\n"
    "leaf atom <- [a-z]+\n";

// A recursion point: lists of lists, each call one level deeper.
const char* const lists =
    "node:keep list <- '(' (list / atom)* ')'\n"
    "leaf atom <- [a-z]+\n";

// An alternative that links a node and then fails runs in a rollback scope, after its first
// character test: where '(' is missing, the first alternative is not tried at all (its `pair`
// is neither counted nor made), the second is.
const char* const probed =
    "node:keep top <- item* !.\n"
    "item <- pair ';' / pair\n"
    "node:keep pair <- '(' atom ')'\n"
    "leaf atom <- [a-z]+\n";

// The four shapes of a node in the syntax tree, built inside the entry rule's code.
const char* const shapes =
    "node:keep top <- (f / s / d / word)* !.\n"
    "node f <- '<' word* '>'\n"
    "node:splice s <- '[' word* ']'\n"
    "node:drop-empty d <- '{' word* '}'\n"
    "leaf word <- [a-z]\n";

struct code_case {
  const char* name;
  const char* grammar;
  std::string text;
  bool accepted;
  const char* syntax_tree;  // empty when rejected
  const char* parse_tree;   // null where it is the syntax tree
  std::int32_t allocated;   // nodes the pool made
  std::int32_t free;        // nodes on the free list after the syntax tree's build
  std::size_t rule_runs;    // calls of rules with a node whose body ran, in a build
  // The same in a recognizer, which opens no rollback scope and so tests no first character
  // before one.
  std::size_t recognized_runs;
};

// The counts, derived by following the grammar. Every call whose body runs is counted; a choice
// skips the alternatives that cannot begin with the byte under the cursor (a node rule's call
// can begin with any). In `nodes` on "a=b,c" the second `pair` makes nodes 4 and 5 (itself, the
// leaf c) and gives both back when '=' is missing; `single` takes them again. A rejected text
// gives every node back. In `shapes`, `f` is tried first at every byte: each failed try takes
// the node on the free list and gives it back; folding `f` over one child and splicing `s` give
// their nodes back, as dropping the empty `d` does.
const code_case code_cases[] = {
    {"node_released_when_its_body_fails", nodes, "a=b,c", true,
     "top[0,5)(pair[0,3)(atom[0,1) atom[2,3)) single[4,5)(atom[4,5)))", nullptr, 6, 0, 7, 7},
    // "c=": `pair` calls `atom` again at the end before it gives its nodes back.
    {"node_released_then_text_rejected", nodes, "a=b,c=", false, "", nullptr, 6, 6, 8, 8},
    // "c!": the first alternative's leaf c is released; "d": the first two alternatives' leaves
    // are released, node 4 made once and taken three times.
    {"scope_released_before_each_alternative", scopes, "a=b,c!,d", true,
     "top[0,8)(atom[0,1) atom[2,3) atom[4,5) atom[7,8))", nullptr, 5, 0, 7, 7},
    // "e=": the first alternative links e, calls `atom` at the end (counted, no leaf) and is
    // released; so is the second at '!'.
    {"scope_released_after_a_failed_call", scopes, "ab=cd,e=", false, "", nullptr, 4, 4, 6, 6},
    // "z;": `def` makes its node and the look-ahead's leaf, gives both back; `use` takes them.
    // At the end both are tried again: node 6 is made and given back.
    {"look_ahead_leaf_released", looks, "x=y;z;", true,
     "top[0,6)(def[0,4)(atom[0,1) atom[2,3)) use[4,6)(atom[4,5)))", nullptr, 7, 1, 14, 14},
    {"negative_look_ahead_matched", looks, "x=;", false, "", nullptr, 3, 3, 6, 6},
    {"nested_recursion", lists, "(a(b)(c(d)))", true,
     "list[0,12)(atom[1,2) list[2,5)(atom[3,4)) list[5,11)(atom[6,7) list[7,10)(atom[8,9))))",
     nullptr, 8, 0, 7, 7},
    // The second list fails at the end; the choice then tries `atom` at its '(' (counted).
    {"recursion_fails_inside", lists, "(a(b(c)", false, "", nullptr, 6, 6, 6, 6},
    // "(b)" at the end: the first alternative's pair and leaf are released at the missing ';'.
    // At the end of the text the first character test turns the first alternative away; the
    // second makes a node and gives it back. A recognizer tries both.
    {"scope_after_the_first_character_test", probed, "(a);(b)", true,
     "top[0,7)(pair[0,3)(atom[1,2)) pair[4,7)(atom[5,6)))", nullptr, 6, 1, 7, 8},
    {"each_shape", shapes, "<a><ab>[bc]{}{d}", true,
     "top[0,16)(word[1,2) f[3,7)(word[4,5) word[5,6)) word[8,9) word[9,10) "
     "d[13,16)(word[14,15)))",
     "top[0,16)(f[0,3)(word[1,2)) f[3,7)(word[4,5) word[5,6)) s[7,11)(word[8,9) word[9,10)) "
     "d[11,13) d[13,16)(word[14,15)))",
     10, 1, 25, 25},
};

// The free list's nodes, head first, each by how many nodes the pool made before it (nodes are
// carved in order from one chunk, which these small trees do not fill). They are taken off the
// pool and given back in the reverse order, so that the list is as it was.
std::vector<std::ptrdiff_t> free_ranks(peg::compact_tree_context& context) {
  auto& pool = peg::detail::tree_access::pool(context);
  std::vector<peg::compact_node*> taken;
  const char* const at = pool.text();
  for (std::int32_t i = 0; i < context.free_count(); ++i) {
    taken.push_back(pool.acquire_node(0, at, at));
  }
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    pool.free_node(*it);
  }
  // The root's node, or the first taken off the list, is not always the first made: rank from
  // the lowest address.
  const peg::compact_node* lowest = context.root();
  for (const peg::compact_node* node : taken) {
    if (lowest == nullptr || node < lowest) {
      lowest = node;
    }
  }
  std::vector<std::ptrdiff_t> ranks;
  for (const peg::compact_node* node : taken) {
    ranks.push_back(node - lowest);
  }
  return ranks;
}

class engine_rule_code : public ::testing::TestWithParam<code_case> {};

TEST_P(engine_rule_code, builds_and_releases_as_derived) {
  const code_case& c = GetParam();
  const engine::load_result loaded = engine::load(c.grammar);
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  // The run takes the rules' code, not the instructions one by one.
  ASSERT_FALSE(g.fast.rule_code.empty());
  ASSERT_FALSE(g.fast_recognizer.rule_code.empty());
  const auto name = [&g](peg::rule_id id) { return g.rules.at(static_cast<std::size_t>(id)).name; };

  engine::run_stats recognized;
  EXPECT_EQ(engine::recognize(g, c.text, 1000, {}, &recognized), c.accepted);
  EXPECT_EQ(recognized.rule_runs, c.recognized_runs);

  for (const engine::tree kind : {engine::tree::syntax, engine::tree::parse}) {
    SCOPED_TRACE(kind == engine::tree::syntax ? "syntax" : "parse");
    const char* const expected =
        kind == engine::tree::parse && c.parse_tree != nullptr ? c.parse_tree : c.syntax_tree;
    engine::run_stats built;
    peg::compact_tree_context context;
    EXPECT_EQ(engine::build(g, kind, c.text, context, {}, &built), c.accepted);
    EXPECT_EQ(support::dump_tree(context.root(), c.text.data(), c.text.size(), name), expected);
    EXPECT_EQ(built.rule_runs, c.rule_runs);
    if (kind == engine::tree::syntax) {
      EXPECT_EQ(context.allocated_count(), c.allocated);
      EXPECT_EQ(context.free_count(), c.free);
    }
    // A memoized run takes the instructions one by one; calls that could link nodes are not
    // memoized, so it acquires and releases every node as the rules' code must.
    engine::run_options one_by_one;
    one_by_one.memoize = true;
    peg::compact_tree_context reference;
    EXPECT_EQ(engine::build(g, kind, c.text, reference, one_by_one), c.accepted);
    EXPECT_EQ(reference.allocated_count(), context.allocated_count());
    EXPECT_EQ(free_ranks(context), free_ranks(reference));
  }
}

INSTANTIATE_TEST_SUITE_P(engine, engine_rule_code, ::testing::ValuesIn(code_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The depth limit holds in the rules' code as in the instructions: a level is counted for each
// call and given back when it returns, so that four lists side by side need no more levels than
// one list in a list; one level fewer than the nesting needs rejects the text; and the verdict
// at each limit is that of a run that takes the instructions one by one.
TEST(engine_rule_code, depth_limit_counts_each_recursion) {
  const engine::load_result loaded = engine::load(lists);
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  const auto lowest_limit = [&g](const std::string& text) {
    int limit = 1;
    while (limit < 64 && !engine::recognize(g, text, limit)) {
      ++limit;
    }
    return limit;
  };
  const int nested = lowest_limit("((a))");
  EXPECT_EQ(lowest_limit("((a)(b)(c)(d))"), nested);
  EXPECT_EQ(lowest_limit("(((((a)))))"), nested + 3);
  EXPECT_FALSE(engine::recognize(g, "((a))", nested - 1));
  engine::run_options one_by_one;
  one_by_one.memoize = true;
  for (const std::string text : {"((a)(b)(c)(d))", "((((a))))", "(((a)((b))))"}) {
    for (int limit = 1; limit <= 8; ++limit) {
      SCOPED_TRACE(text + " at " + std::to_string(limit));
      const bool accepted = engine::recognize(g, text, limit, one_by_one);
      EXPECT_EQ(engine::recognize(g, text, limit), accepted);
      peg::compact_tree_context context;
      context.set_limit(limit);
      EXPECT_EQ(engine::build(g, engine::tree::syntax, text, context), accepted);
      EXPECT_EQ(context.free_count(), context.allocated_count() * (accepted ? 0 : 1));
    }
  }
}

}  // namespace
