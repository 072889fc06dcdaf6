// The headers that peg_run --emit-cpp writes for the shipped grammars, compiled: on texts that
// each grammar accepts and rejects, the compiled grammar and the engine give the same verdicts,
// trees, pool counts, free lists and traces, for the parse tree and for the syntax tree under the
// header's policy, which gives each node rule its shape mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "build_record.hpp"
#include "calc.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "expression.hpp"
#include "ini.hpp"
#include "json.hpp"
#include "peg.hpp"
#include "peg/parse.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace support = peg_trees::testing;

// Binary mode and stream-buffer iterators keep every byte, blanks and line ends included, so spans
// count the file's real bytes.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Grammar is a template over the build policy, so one header is instantiated three times here: for
// the parse tree, for the syntax tree under SyntaxBuild, and as a recognizer. Each is compared
// with the engine running the grammar loaded from `file`.
template <template <class> class Grammar, class SyntaxBuild>
void expect_same(const char* file, const std::vector<std::string>& texts) {
  // The grammar is kept for the test's whole run: its names are read through pointers.
  static std::vector<std::unique_ptr<engine::load_result>> kept;
  // Held through unique_ptr, so a growing vector moves only the pointers and `g` below stays
  // valid.
  kept.push_back(std::make_unique<engine::load_result>(
      engine::load(read_file(std::filesystem::path(PEG_TREES_GRAMMARS_DIR) / file))));
  // A failed assertion returns from this helper only; the calling test goes on with its next
  // grammar.
  ASSERT_TRUE(kept.back()->loaded.has_value()) << file;
  const engine::grammar& g = *kept.back()->loaded;
  // Both sides' ids are looked up in the loaded grammar, so the header must number its rules in
  // the same order; at() throws on an id past the last rule.
  const auto name = [&g](peg::rule_id id) { return g.rules.at(static_cast<std::size_t>(id)).name; };
  for (const std::string& text : texts) {
    // Whole grammar files are among the texts, so the message shows at most 60 bytes.
    SCOPED_TRACE(std::string(file) + ": \"" + text.substr(0, 60) + "\"");
    using parse = typename Grammar<peg::build_parse_tree>::entry;
    using syntax = typename Grammar<SyntaxBuild>::entry;
    // record_build reads the context type from each lambda's parameter, so the parameter must be
    // spelled out; a generic lambda would not compile.
    const auto compiled = support::record_build(
        text, name, [&](peg::tree_context& c) { return peg::parse<parse>(text, c); },
        [&](peg::trace_context<>& c) { return peg::parse<parse>(text, c); });
    EXPECT_EQ(support::record_build(
                  text, name,
                  [&](peg::compact_tree_context& c) {
                    return engine::build(g, engine::tree::parse, text, c);
                  },
                  [&](engine::trace_context& c) {
                    return engine::build(g, engine::tree::parse, text, c);
                  }),
              compiled);
    {
      const auto folded = support::record_build(
          text, name, [&](peg::tree_context& c) { return peg::parse<syntax>(text, c); },
          [&](peg::trace_context<>& c) { return peg::parse<syntax>(text, c); });
      EXPECT_EQ(support::record_build(
                    text, name,
                    [&](peg::compact_tree_context& c) {
                      return engine::build(g, engine::tree::syntax, text, c);
                    },
                    [&](engine::trace_context& c) {
                      return engine::build(g, engine::tree::syntax, text, c);
                    }),
                folded);
    }
    // Recognizing builds no tree, so only the verdicts are compared.
    EXPECT_EQ(engine::recognize(g, text), peg::parse<typename Grammar<peg::recognize>::entry>(
                                              text, *[] {
                                                // Parsing a whole text needs a context derived from
                                                // peg::text_bound. The lambda, called on the spot,
                                                // returns a pointer to a static one, and
                                                // dereferencing it gives the lvalue to pass; the
                                                // same object serves every text of this
                                                // instantiation.
                                                static struct : peg::depth_limit, peg::text_bound {
                                                } context;
                                                return &context;
                                              }()));
  }
}

// No verdict is written down for a text: the test passes when both sides agree, whether they
// accept or reject.
TEST(exported_grammars, agree_with_the_engine) {
  expect_same<expression_text::grammar, expression_text::syntax_build>(
      "expression.peg", {"1", "2*(3+5)", "1-2+3", "((7))", "2*", "(1", "12 \n", "", "1 x"});
  // The doubled backslash hands the grammar a six-character escape, while the \x strings hold raw
  // UTF-8: characters of two, three and four bytes, then a lead byte with its continuation
  // missing.
  expect_same<json_text::grammar, json_text::syntax_build>(
      "json.peg", {"[1, {\"a\": [true, null, \"\\u00e9\"]}, -0.5e+3]", "{}", "[", "[1,]",
                   "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\"", "[tru]", " 7 "});
  expect_same<ini_text::grammar, ini_text::syntax_build>(
      "ini.peg", {"[a]\nk = v\n", "; c\n\n[s t]\r\nx=1 ; c\ny =\n", "[a\n", "k v\n", ""});
  expect_same<calc_text::grammar, calc_text::syntax_build>(
      "calc.peg", {"x = 1 + 2 * -f(3, y);", "print(a >= b, (c));", "x = ;", "f(;", "# c\n"});
  // Here the grammar files are themselves the texts, peg.peg included, which is thus parsed by its
  // own grammar.
  std::vector<std::string> grammars;
  for (const char* file : {"peg.peg", "json.peg", "ini.peg", "calc.peg", "expression.peg"}) {
    grammars.push_back(read_file(std::filesystem::path(PEG_TREES_GRAMMARS_DIR) / file));
  }
  // A closing parenthesis with no opening one, after an otherwise complete rule.
  grammars.emplace_back("a <- 'x' )\n");
  expect_same<peg_text::grammar, peg_text::syntax_build>("peg.peg", grammars);
}

}  // namespace
