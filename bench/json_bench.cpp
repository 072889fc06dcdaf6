// Our JSON recognizer and tree builders on each document of the corpus: bytes per second, the
// nodes in the tree, the heap allocations and page faults per pass. A tree row times building
// the tree and releasing it, as a program pays for both, and each of its passes builds a tree
// after the previous one was released.
#include <benchmark/benchmark.h>

#include "allocation_hook.hpp"
#include "json.hpp"
#include "json_rows.hpp"
#include "node_counts.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
namespace json = peg_trees::json;
using peg_trees::bench::count_ours;
using peg_trees::bench::page_faults;
using peg_trees::bench::register_json_row;
using peg_trees::bench::set_fault_counter;
using peg_trees::bench::set_json_counters;

void json_recognizer(benchmark::State& state, const std::string& document) {
  if (!json::recognize(document.c_str(), document.size())) {
    state.SkipWithError("our recognizer rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::recognize(document.c_str(), document.size()));
  }
  set_json_counters(state, document, hook::allocations() - before);
}

template <bool (*Build)(const char*, std::size_t, json::tree_context&)>
void json_tree(benchmark::State& state, const std::string& document) {
  {
    json::tree_context context;
    if (!Build(document.c_str(), document.size(), context)) {
      state.SkipWithError("our builder rejected the document");
      return;
    }
    state.counters["nodes"] = static_cast<double>(count_ours(context.root()));
  }
  const std::int64_t allocations_before = hook::allocations();
  const std::int64_t faults_before = page_faults();
  for (auto _ : state) {
    json::tree_context context;
    benchmark::DoNotOptimize(Build(document.c_str(), document.size(), context));
    benchmark::DoNotOptimize(context.root());
  }
  set_json_counters(state, document, hook::allocations() - allocations_before);
  set_fault_counter(state, page_faults() - faults_before);
}

void register_rows() {
  register_json_row("ours/recognizer", json_recognizer);
  register_json_row("ours/syntax_tree", json_tree<json::build_syntax_tree>);
  register_json_row("ours/parse_tree", json_tree<json::build_parse_tree>);
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
