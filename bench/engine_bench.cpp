// The engine: JSON written as text (grammars/json.peg) on each document of the corpus, beside
// the compiled grammar's rows (json/DOCUMENT/ours/...) and PEGTL's (json/DOCUMENT/pegtl/...,
// json_pegtl.cpp), its trees checked to be of their size; loading that grammar from its text; and
// packrat memoization on a grammar that backtracks exponentially, by the nesting depth.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "allocation_hook.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "json/json.hpp"
#include "json_rows.hpp"
#include "peg/tree_context.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace hook = peg_trees::allocation_hook;
namespace json = peg_trees::json;
using peg_trees::bench::register_json_row;
using peg_trees::bench::set_json_counters;

const std::string& json_text() {
  static const std::string text = [] {
    std::ifstream in(std::filesystem::path(PEG_TREES_GRAMMARS_DIR) / "json.peg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return text;
}

// The JSON grammar read from its file, or null where the file cannot be read or does not load
// (a build tree moved or removed): its rows are then skipped with the reason.
const engine::grammar* json_grammar() {
  static const engine::load_result loaded = engine::load(json_text());
  return loaded.loaded ? &*loaded.loaded : nullptr;
}

constexpr const char* no_grammar = "grammars/json.peg cannot be read or does not load";

void engine_recognizer(benchmark::State& state, const std::string& document) {
  if (json_grammar() == nullptr) {
    state.SkipWithError(no_grammar);
    return;
  }
  if (!engine::recognize(*json_grammar(), document)) {
    state.SkipWithError("the engine rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::recognize(*json_grammar(), document));
  }
  set_json_counters(state, document, hook::allocations() - before);
}

template <class Node>
std::size_t count_nodes(const Node* node) {
  std::size_t count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes<Node>(node->child);
  }
  return count;
}

// A tree row times building the tree and releasing it, as the compiled grammar's rows and
// PEGTL's (json/DOCUMENT/pegtl/...) do. Before timing, the tree is checked to hold as many nodes
// as the compiled grammar's tree of the same kind, which PEGTL's rows check against too, so that
// the three rows of a document build trees of one size.
template <engine::tree Kind>
void engine_tree(benchmark::State& state, const std::string& document) {
  if (json_grammar() == nullptr) {
    state.SkipWithError(no_grammar);
    return;
  }
  {
    peg::compact_tree_context context;
    json::tree_context compiled;
    const bool built = engine::build(*json_grammar(), Kind, document, context);
    const bool compiled_built =
        Kind == engine::tree::syntax
            ? json::build_syntax_tree(document.c_str(), document.size(), compiled)
            : json::build_parse_tree(document.c_str(), document.size(), compiled);
    if (!built || !compiled_built) {
      state.SkipWithError("a build rejected the document");
      return;
    }
    const std::size_t nodes = count_nodes(context.root());
    if (nodes != count_nodes(compiled.root())) {
      state.SkipWithError("the engine kept another number of nodes than the compiled grammar");
      return;
    }
    state.counters["nodes"] = static_cast<double>(nodes);
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    peg::compact_tree_context context;
    benchmark::DoNotOptimize(engine::build(*json_grammar(), Kind, document, context));
    benchmark::DoNotOptimize(context.root());
  }
  set_json_counters(state, document, hook::allocations() - before);
}

void engine_load_json(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::load(json_text()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(json_text().size()));
}

// Each level of parentheses tries `atom` in all three alternatives of `sum`: 3^depth runs
// without the table, a run per rule and offset with it.
void engine_exponential(benchmark::State& state, bool memoize) {
  static const engine::load_result loaded = engine::load(
      "top <- sum !.\n"
      "sum <- atom '+' sum / atom '-' sum / atom\n"
      "atom <- '(' sum ')' / 'x'\n");
  const auto depth = static_cast<std::size_t>(state.range(0));
  const std::string text = std::string(depth, '(') + "x" + std::string(depth, ')');
  engine::run_options options;
  options.memoize = memoize;
  engine::run_stats stats;
  for (auto _ : state) {
    stats = {};
    benchmark::DoNotOptimize(engine::recognize(*loaded.loaded, text, 1000, options, &stats));
  }
  state.counters["rule_runs"] = static_cast<double>(stats.rule_runs);
  state.counters["table_bytes"] = memoize ? static_cast<double>(stats.memo_stored * 16) : 0.0;
}

void register_rows() {
  register_json_row("engine/recognizer", engine_recognizer);
  register_json_row("engine/syntax_tree", engine_tree<engine::tree::syntax>);
  register_json_row("engine/parse_tree", engine_tree<engine::tree::parse>);
  benchmark::RegisterBenchmark("engine/load/json", engine_load_json)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("engine/exponential/plain", engine_exponential, false)
      ->DenseRange(4, 12, 4)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("engine/exponential/memoized", engine_exponential, true)
      ->RangeMultiplier(4)
      ->Range(4, 1000)
      ->Unit(benchmark::kMicrosecond);
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
