// JSON written as text (grammars/json.peg) against the compiled grammar of examples/json: on
// every case in a folder (the JSONTestSuite cases that export_suite.mjs writes) and on the
// benchmark documents, both builds of both engines give the same verdicts (as the engine's
// recognizer does), trees, pool counts and free lists, the same traces on the suite's cases, and
// the same error reports for the rejected ones.
//
//   engine_json_differential GRAMMAR [CASES_DIR]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "build_record.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "json/json.hpp"
#include "json/json_rule_names.hpp"
#include "json_corpus.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace json = peg_trees::json;
namespace support = peg_trees::testing;

// Binary mode keeps every byte as stored, so the offsets in trees and reports are offsets into the
// file. A path that can't be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Searches the compiled grammar's name table from the front. An id without an entry becomes "?",
// which shows up as a tree difference unless the text grammar's rule is spelled the same.
std::string compiled_name(peg::rule_id id) {
  for (const auto& entry : json::rule_names) {
    if (entry.rule_id == id) {
      return entry.name;
    }
  }
  return "?";
}

// Counts failed checks, not texts: one text can add several, and main turns any count above zero
// into exit code 1.
int failures = 0;

// Reports and carries on, so a single run lists every difference in all the texts.
void expect(bool same, const std::string& what, const std::string& name) {
  if (!same) {
    ++failures;
    std::cerr << "FAIL: " << name << ": " << what << " differ\n";
  }
}

// Runs one text through both grammars, once per tree kind. The compiled build is the reference,
// and `name` only labels the failures.
void compare(const engine::grammar& g, const std::string& text, const std::string& name,
             bool with_trace) {
  // A loaded grammar's rule id is its index in `rules`; `at` throws for an id outside them.
  const auto text_name = [&g](peg::rule_id id) {
    return g.rules.at(static_cast<std::size_t>(id)).name;
  };
  using syntax = json::json_grammar<peg::build_syntax_tree>;
  using parse = json::json_grammar<peg::build_parse_tree>;
  for (const engine::tree kind : {engine::tree::syntax, engine::tree::parse}) {
    const bool is_syntax = kind == engine::tree::syntax;
    const auto compiled = support::record_build(
        text, compiled_name,
        [&](peg::tree_context& c) {
          return is_syntax ? peg::parse<syntax::text>(text, c) : peg::parse<parse::text>(text, c);
        },
        [&](peg::trace_context<>& c) {
          return is_syntax ? peg::parse<syntax::text>(text, c) : peg::parse<parse::text>(text, c);
        },
        with_trace);
    const auto loaded = support::record_build(
        text, text_name,
        [&](peg::compact_tree_context& c) { return engine::build(g, kind, text, c); },
        [&](engine::trace_context& c) { return engine::build(g, kind, text, c); }, with_trace);
    expect(compiled.accepted == loaded.accepted, "verdicts", name);
    // Checked in both passes, so a recognizer that disagrees with both compiled builds adds 2 to
    // `failures` for one text.
    expect(engine::recognize(g, text) == compiled.accepted, "recognizer verdicts", name);
    expect(compiled.tree == loaded.tree, is_syntax ? "syntax trees" : "parse trees", name);
    expect(compiled.allocated == loaded.allocated && compiled.free == loaded.free, "pool counts",
           name);
    expect(compiled.free_order == loaded.free_order, "free lists", name);
    expect(compiled.trace == loaded.trace, "traces", name);
    // Setting the variable to anything, even an empty value, prints both traces in full.
    if (std::getenv("ENGINE_DIFFERENTIAL_VERBOSE") != nullptr && compiled.trace != loaded.trace) {
      for (const std::string& line : compiled.trace) {
        std::cerr << "  compiled " << line << '\n';
      }
      for (const std::string& line : loaded.trace) {
        std::cerr << "  text     " << line << '\n';
      }
    }
    // The error report depends on the text alone, not on the tree kind, so one pass is enough.
    if (!compiled.accepted && is_syntax) {
      expect(support::describe(json::report_error(text.c_str(), text.size())) ==
                 support::describe(engine::report_error(g, text)),
             "error reports", name);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: engine_json_differential GRAMMAR [CASES_DIR]\n";
    return 2;
  }
  const std::string grammar_text = read_file(argv[1]);
  const engine::load_result loaded = engine::load(grammar_text);
  if (!loaded.loaded) {
    engine::write_diagnostics(std::cerr, argv[1], grammar_text, loaded);
    return 1;
  }
  int cases = 0;
  if (argc == 3) {
    std::vector<std::filesystem::path> paths;
    // Takes each entry directly in the folder, whatever its extension, in an order the library
    // leaves unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
      paths.push_back(entry.path());
    }
    for (const auto& path : paths) {
      compare(*loaded.loaded, read_file(path), path.filename().string(), true);
      ++cases;
    }
  } else {
    for (const auto& document : peg_trees::bench::json_corpus()) {
      // The benchmark documents are compared without traces, unlike the folder's cases.
      compare(*loaded.loaded, document.text, document.name, false);
      ++cases;
    }
  }
  std::cout << cases << " texts, " << failures << " differences\n";
  // Zero texts count as a failure, so an empty folder can't pass as agreement.
  return failures == 0 && cases > 0 ? 0 : 1;
}
