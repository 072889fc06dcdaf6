// simdjson's validation of each document of the corpus: its DOM parser, which checks UTF-8 and
// the whole structure, reused from pass to pass as simdjson intends. The row's label names the
// kernel.
#include <benchmark/benchmark.h>

#include <simdjson.h>

#include "allocation_hook.hpp"
#include "json_rows.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::register_json_row;
using peg_trees::bench::set_json_counters;

void simdjson_validate(benchmark::State& state, const std::string& text) {
  const simdjson::padded_string document(text);
  simdjson::dom::parser parser;
  if (parser.parse(document).error() != simdjson::SUCCESS) {
    state.SkipWithError("simdjson rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.parse(document).error());
  }
  set_json_counters(state, text, hook::allocations() - before);
  // The kernel simdjson chose for this processor at run time ("fallback" has no SIMD).
  state.SetLabel(simdjson::get_active_implementation()->name());
}

void register_rows() {
  register_json_row("simdjson/validate", simdjson_validate);
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
