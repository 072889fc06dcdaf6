// Our JSON recognizer and tree builders on the generated document of about 1 MB: bytes per
// second, the nodes in the tree and the heap allocations per pass. Releasing a tree is not timed.
// The error report's pass runs on the document made invalid at its end, beside the recognizer
// on that same text.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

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
    benchmark::DoNotOptimize(context->root);
    state.PauseTiming();
    if (!built) {
      state.SkipWithError("our builder rejected the document");
    }
    nodes = count_nodes(context->root);
    context.reset();
    state.ResumeTiming();
  }
  set_json_counters(state, allocations);
  state.counters["nodes"] = nodes;
}

// The document with its closing bracket replaced by a brace: rejected at its last bytes, so that
// both the recognizer and the error report's pass read all of it.
const std::string& rejected_document() {
  static const std::string rejected = [] {
    std::string text = json_benchmark_document();
    text[text.rfind(']')] = '}';
    return text;
  }();
  return rejected;
}

void json_recognizer_rejected(benchmark::State& state) {
  const std::string& document = rejected_document();
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::recognize(document.c_str(), document.size()));
  }
  set_json_counters(state, hook::allocations() - before);
}

void json_error_report(benchmark::State& state) {
  const std::string& document = rejected_document();
  if (json::report_error(document.c_str(), document.size()).offset != document.rfind('}')) {
    state.SkipWithError("the report missed the replaced bracket");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::report_error(document.c_str(), document.size()));
  }
  set_json_counters(state, hook::allocations() - before);
}

BENCHMARK(json_recognizer)->Name("json/ours/recognizer");
BENCHMARK(json_recognizer_rejected)->Name("json/ours/recognizer_rejected");
BENCHMARK(json_error_report)->Name("json/ours/error_report");
BENCHMARK(json_tree<json::build_syntax_tree>)->Name("json/ours/syntax_tree");
BENCHMARK(json_tree<json::build_parse_tree>)->Name("json/ours/parse_tree");

}  // namespace
