// Our JSON recognizer and tree builders on each document of the corpus: bytes per second, the
// nodes in the tree, the heap allocations and page faults per pass. A tree row times building
// the tree and releasing it, as a program pays for both, and each of its passes builds a tree
// after the previous one was released. The error report's pass runs on the document made invalid
// at its end, beside the recognizer on that same text.
#include <benchmark/benchmark.h>

#include <string>

#include "allocation_hook.hpp"
#include "json/json.hpp"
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

// The document with its last closing bracket replaced by the other kind: rejected at its last
// bytes, so that both the recognizer and the error report's pass read all of it.
std::string rejected_copy(const std::string& document) {
  std::string text = document;
  const std::size_t last = text.find_last_of("]}");
  text[last] = text[last] == ']' ? '}' : ']';
  return text;
}

void json_recognizer_rejected(benchmark::State& state, const std::string& document) {
  const std::string rejected = rejected_copy(document);
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::recognize(rejected.c_str(), rejected.size()));
  }
  set_json_counters(state, rejected, hook::allocations() - before);
}

void json_error_report(benchmark::State& state, const std::string& document) {
  const std::string rejected = rejected_copy(document);
  if (json::report_error(rejected.c_str(), rejected.size()).offset != rejected.find_last_of("]}")) {
    state.SkipWithError("the report missed the replaced bracket");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::report_error(rejected.c_str(), rejected.size()));
  }
  set_json_counters(state, rejected, hook::allocations() - before);
}

void register_rows() {
  register_json_row("ours/recognizer", json_recognizer);
  register_json_row("ours/syntax_tree", json_tree<json::build_syntax_tree>);
  register_json_row("ours/parse_tree", json_tree<json::build_parse_tree>);
  register_json_row("ours/recognizer_rejected", json_recognizer_rejected);
  register_json_row("ours/error_report", json_error_report);
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
