// RapidJSON on each document of the corpus, checking UTF-8 as our grammar does: its SAX reader
// with a handler that does nothing (validation), and its DOM, built and released.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include "allocation_hook.hpp"
#include "json_rows.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::page_faults;
using peg_trees::bench::register_json_row;
using peg_trees::bench::set_fault_counter;
using peg_trees::bench::set_json_counters;

bool rapidjson_accepts(const std::string& document) {
  rapidjson::Reader reader;
  rapidjson::StringStream stream(document.c_str());
  rapidjson::BaseReaderHandler<> handler;
  return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError();
}

void rapidjson_validate(benchmark::State& state, const std::string& document) {
  if (!rapidjson_accepts(document)) {
    state.SkipWithError("RapidJSON rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(rapidjson_accepts(document));
  }
  set_json_counters(state, document, hook::allocations() - before);
}

// A new document for every pass, as a program parses a text: its allocator's chunks come from
// the heap and go back when the document is destroyed.
bool rapidjson_dom(const std::string& document) {
  rapidjson::Document dom;
  dom.Parse<rapidjson::kParseValidateEncodingFlag>(document.c_str(), document.size());
  benchmark::DoNotOptimize(&dom);
  return !dom.HasParseError();
}

void rapidjson_dom_row(benchmark::State& state, const std::string& document) {
  if (!rapidjson_dom(document)) {
    state.SkipWithError("RapidJSON rejected the document");
    return;
  }
  const std::int64_t faults_before = page_faults();
  for (auto _ : state) {
    benchmark::DoNotOptimize(rapidjson_dom(document));
  }
  // No allocation count: the DOM's chunks come from malloc, which the hook does not see.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(document.size()));
  set_fault_counter(state, page_faults() - faults_before);
}

void register_rows() {
  register_json_row("rapidjson/validate", rapidjson_validate);
  register_json_row("rapidjson/dom", rapidjson_dom_row);
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
