// Our JSON recognizer and tree builders on the generated document of about 1 MB: bytes per
// second, the nodes in the tree and the heap allocations per pass. Releasing a tree is not timed.
#include <benchmark/benchmark.h>

#include <optional>

#include "allocation_hook.hpp"
#include "json.hpp"
#include "json_rows.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
namespace json = peg_trees::json;
using peg_trees::bench::json_benchmark_document;
using peg_trees::bench::set_json_counters;

int count_nodes(const peg::tree_node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    count += 1 + count_nodes(node->child);
  }
  return count;
}

void json_recognizer(benchmark::State& state) {
  const std::string& document = json_benchmark_document();
  if (!json::recognize(document.c_str(), document.size())) {
    state.SkipWithError("our recognizer rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::recognize(document.c_str(), document.size()));
  }
  set_json_counters(state, hook::allocations() - before);
}

template <bool (*Build)(const char*, std::size_t, json::tree_context&)>
void json_tree(benchmark::State& state) {
  const std::string& document = json_benchmark_document();
  std::int64_t allocations = 0;
  int nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<json::tree_context> context;
    context.emplace();
    state.ResumeTiming();
    const std::int64_t before = hook::allocations();
    const bool built = Build(document.c_str(), document.size(), *context);
    allocations += hook::allocations() - before;
    benchmark::DoNotOptimize(context->root());
    state.PauseTiming();
    if (!built) {
      state.SkipWithError("our builder rejected the document");
    }
    nodes = count_nodes(context->root());
    context.reset();
    state.ResumeTiming();
  }
  set_json_counters(state, allocations);
  state.counters["nodes"] = nodes;
}

BENCHMARK(json_recognizer)->Name("json/ours/recognizer");
BENCHMARK(json_tree<json::build_syntax_tree>)->Name("json/ours/syntax_tree");
BENCHMARK(json_tree<json::build_parse_tree>)->Name("json/ours/parse_tree");

}  // namespace
