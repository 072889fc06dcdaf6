// The notation's grammar written in itself (grammars/peg.peg) against the compile-time grammar
// that the reader parses grammar texts with: on every shipped grammar and on texts with
// mistakes, both engines give the same verdicts, trees, pool counts, free lists, traces and
// error reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_record.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "notation.hpp"
#include "peg/error_report.hpp"
#include "peg/parse.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace n = peg_trees::engine::notation;
namespace support = peg_trees::testing;

// Binary mode hands both engines the file's bytes as they are: a translated line break would shift
// the offsets being compared.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The grammar is loaded on the first call and kept in a static, so the reference returned here
// stays valid for every later text.
const engine::grammar& notation_as_text() {
  static const engine::load_result loaded =
      engine::load(read_file(std::filesystem::path(PEG_TREES_GRAMMARS_DIR) / "peg.peg"));
  return *loaded.loaded;
}

// The two engines number their rules independently, so trees can be compared only by rule name.
// The table is indexed by the compile-time grammar's rule id: id 0 gives "definition", 12 gives
// "dot" and 13 gives "?". A rule added to that grammar needs its name at the matching place and a
// higher bound.
std::string compiled_name(peg::rule_id id) {
  static const char* const names[] = {"definition", "kind",  "name",   "display", "choice",
                                      "sequence",   "item",  "prefix", "suffix",  "reference",
                                      "literal",    "class", "dot"};
  return id >= 0 && id < 13 ? names[id] : "?";
}

// An id outside the grammar throws from at(), a negative one too, since the cast turns it into a
// huge index.
std::string text_name(peg::rule_id id) {
  return notation_as_text().rules.at(static_cast<std::size_t>(id)).name;
}

struct report_context : peg::depth_limit, peg::text_bound {};

// Returns void because ASSERT_TRUE below leaves the function with a plain return; the caller then
// goes on to its next text.
void expect_same(const std::string& text) {
  SCOPED_TRACE("text: \"" + text.substr(0, 60) + "\"");
  const engine::grammar& g = notation_as_text();
  using parse = n::notation_grammar<peg::build_parse_tree>;
  using syntax = n::notation_grammar<peg::build_syntax_tree>;
  const auto compiled_parse = support::record_build(
      text, compiled_name, [&](peg::tree_context& c) { return peg::parse<parse::text>(text, c); },
      [&](peg::trace_context<>& c) { return peg::parse<parse::text>(text, c); });
  const auto text_parse = support::record_build(
      text, text_name,
      [&](peg::compact_tree_context& c) { return engine::build(g, engine::tree::parse, text, c); },
      [&](engine::trace_context& c) { return engine::build(g, engine::tree::parse, text, c); });
  EXPECT_EQ(text_parse, compiled_parse);
  const auto compiled_syntax = support::record_build(
      text, compiled_name, [&](peg::tree_context& c) { return peg::parse<syntax::text>(text, c); },
      [&](peg::trace_context<>& c) { return peg::parse<syntax::text>(text, c); });
  const auto text_syntax = support::record_build(
      text, text_name,
      [&](peg::compact_tree_context& c) { return engine::build(g, engine::tree::syntax, text, c); },
      [&](engine::trace_context& c) { return engine::build(g, engine::tree::syntax, text, c); });
  EXPECT_EQ(text_syntax, compiled_syntax);
  // Only a rejected text has a syntax report to compare. The compiled verdict can stand for both
  // engines, as a difference in verdicts has already failed above.
  if (!compiled_parse.accepted) {
    // The reader's own report on a grammar with a mistake.
    const engine::load_result loaded = engine::load(text);
    ASSERT_TRUE(loaded.syntax.has_value());
    EXPECT_EQ(support::describe(engine::report_error(g, text)), support::describe(*loaded.syntax));
  }
}

TEST(notation_differential, shipped_grammars) {
  int grammars = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(PEG_TREES_GRAMMARS_DIR))) {
    if (entry.path().extension() == ".peg") {
      // The directory includes peg.peg, so the notation's grammar is also run on its own text.
      expect_same(read_file(entry.path()));
      ++grammars;
    }
  }
  // Without this count, a directory holding no .peg file would let the test pass with nothing
  // compared.
  EXPECT_GT(grammars, 0) << "no grammars found";
}

// No verdict is expected here, only agreement: a text that both engines accept passes as well.
TEST(notation_differential, mistakes) {
  for (const char* text :
       {"a <- 'x' )\n", "a <- 'x\n", "a <- [\\q]\n", "node:wrap a <- 'x'\n", "# nothing\n",
        "a <- (b / c\n", "leaf a \"unclosed <- 'x'\n", "a <- [a-]\n", "a <- 'x' / \n",
        "a <- \"\\x4\" b\n", "a <- &\n", "a <- b c d <- e\n", "a <- x\tb\r\n<- 'y'"}) {
    expect_same(text);
  }
}

}  // namespace
