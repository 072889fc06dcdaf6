// RapidJSON's validation of the same document: its SAX reader with a handler that does nothing,
// checking UTF-8 as our grammar does.
#include <benchmark/benchmark.h>

#include <rapidjson/reader.h>

#include "allocation_hook.hpp"
#include "json_rows.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::json_benchmark_document;
using peg_trees::bench::set_json_counters;

bool rapidjson_accepts(const std::string& document) {
  rapidjson::Reader reader;
  rapidjson::StringStream stream(document.c_str());
  rapidjson::BaseReaderHandler<> handler;
  return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError();
}

void rapidjson_validate(benchmark::State& state) {
  const std::string& document = json_benchmark_document();
  if (!rapidjson_accepts(document)) {
    state.SkipWithError("RapidJSON rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(rapidjson_accepts(document));
  }
  set_json_counters(state, hook::allocations() - before);
}

BENCHMARK(rapidjson_validate)->Name("json/rapidjson/validate");

}  // namespace
