// Packrat memoization: on a grammar that tries a recursive prefix again in each of its three
// alternatives, which takes 3^d runs of its rules on d nested parentheses, the memoized run takes
// one run per rule and offset at most; its verdicts and trees are those of the plain run; and a
// table too small for the text stops taking entries without changing the outcome.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "build_record.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace support = peg_trees::testing;

const char* const exponential =
    "node top <- sum !.\n"
    "sum <- atom '+' sum / atom '-' sum / atom\n"
    "atom <- '(' sum ')' / leaf_x\n"
    "leaf leaf_x <- 'x'\n";

std::string nested(std::size_t depth) {
  return std::string(depth, '(') + "x" + std::string(depth, ')');
}

TEST(engine_memo, exponential_grammar_runs_each_rule_once_per_offset) {
  const engine::load_result loaded = engine::load(exponential);
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  // Depth 10: each level runs `atom` three times, so the innermost runs 3^10 times without the
  // table.
  const std::string text = nested(10);
  engine::run_stats plain;
  engine::run_options unlimited;
  ASSERT_TRUE(engine::recognize(g, text, 1000, unlimited, &plain));
  EXPECT_GE(plain.rule_runs, std::size_t{59049});
  engine::run_options memo;
  memo.memoize = true;
  engine::run_stats memoized;
  ASSERT_TRUE(engine::recognize(g, text, 1000, memo, &memoized));
  EXPECT_LE(memoized.rule_runs, g.rules.size() * (text.size() + 1));
  EXPECT_FALSE(memoized.memo_full);
  EXPECT_GT(memoized.memo_hits, std::size_t{0});
}

TEST(engine_memo, memoized_trees_equal_plain_ones_and_a_full_table_changes_nothing) {
  const engine::load_result loaded = engine::load(exponential);
  const engine::grammar& g = *loaded.loaded;
  const auto name = [&g](peg::rule_id id) { return g.rules.at(static_cast<std::size_t>(id)).name; };
  for (const std::string& text : {nested(6), nested(6) + ")", std::string("(x)+x-((x))"),
                                  std::string("(x+"), std::string("")}) {
    SCOPED_TRACE(text);
    for (const std::size_t entries : {std::size_t{1} << 16, std::size_t{4}}) {
      engine::run_options memo;
      memo.memoize = true;
      memo.memo_entries = entries;
      engine::run_stats stats;
      const auto with_memo = support::record_build(
          text, name,
          [&](peg::compact_tree_context& c) {
            return engine::build(g, engine::tree::syntax, text, c, memo, &stats);
          },
          [&](engine::trace_context& c) {
            return engine::build(g, engine::tree::syntax, text, c);
          });
      const auto without = support::record_build(
          text, name,
          [&](peg::compact_tree_context& c) {
            return engine::build(g, engine::tree::syntax, text, c);
          },
          [&](engine::trace_context& c) {
            return engine::build(g, engine::tree::syntax, text, c);
          });
      EXPECT_EQ(with_memo.accepted, without.accepted);
      EXPECT_EQ(with_memo.tree, without.tree);
      EXPECT_EQ(stats.memo_full, entries == 4 && stats.memo_stored == 4);
      EXPECT_LE(stats.memo_stored, entries);
    }
  }
}

}  // namespace
