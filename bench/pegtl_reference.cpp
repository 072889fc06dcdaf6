// The same grammar written with PEGTL, on the same buffers, as a reference: its recognizer on a
// lazy memory input, and its parse tree keeping expr, mexpr, atom, int and the operator
// characters, plain (the parse tree) and with fold_one on the three rules (the syntax tree).
// Before timing, each run is checked to consume the whole buffer and to keep exactly as many
// nodes as our builder of the same tree, so that the comparison is honest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <tao/pegtl.hpp>
#include <tao/pegtl/contrib/parse_tree.hpp>

#include "allocation_hook.hpp"
#include "grammar/tree_builders.hpp"
#include "inputs.hpp"
#include "node_counts.hpp"
#include "peg/tree_context.hpp"
#include "rows.hpp"

namespace {

namespace pegtl = tao::pegtl;

namespace reference {

struct expr;
struct int_ : pegtl::plus<pegtl::digit> {};
struct atom : pegtl::sor<int_, pegtl::seq<pegtl::one<'('>, expr, pegtl::one<')'>>> {};
struct mul : pegtl::one<'*'> {};
struct add : pegtl::one<'+', '-'> {};
struct mexpr : pegtl::seq<atom, pegtl::star<mul, atom>> {};
struct expr : pegtl::seq<mexpr, pegtl::star<add, mexpr>> {};
struct spacing : pegtl::star<pegtl::one<' ', '\r', '\n'>> {};
struct list : pegtl::seq<expr, spacing, pegtl::star<expr, spacing>> {};

template <class Rule>
using parse_tree_selector = pegtl::parse_tree::selector<
    Rule, pegtl::parse_tree::store_content::on<expr, mexpr, atom, int_, mul, add>>;

template <class Rule>
using syntax_tree_selector =
    pegtl::parse_tree::selector<Rule, pegtl::parse_tree::store_content::on<int_, mul, add>,
                                pegtl::parse_tree::fold_one::on<expr, mexpr, atom>>;

}  // namespace reference

namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::count_below;
using peg_trees::bench::count_ours;
using peg_trees::bench::input;
using peg_trees::bench::row_name;
using peg_trees::bench::set_common_counters;

using lazy_input = pegtl::memory_input<pegtl::tracking_mode::lazy>;

void pegtl_recognizer(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  const std::size_t length = in.length;
  {
    lazy_input check(text, length, "buffer");
    if (!pegtl::parse<reference::list>(check) || !check.empty()) {
      state.SkipWithError("PEGTL's recognizer did not consume the whole buffer");
      return;
    }
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    lazy_input buffer(text, length, "buffer");
    benchmark::DoNotOptimize(pegtl::parse<reference::list>(buffer));
  }
  set_common_counters(state, in, hook::allocations() - before);
}

template <template <class> class Selector, bool (*Ours)(peg::cursor&, peg::tree_context&)>
void pegtl_tree(benchmark::State& state, const input& in) {
  const char* const text = in.buffer->data();
  const std::size_t length = in.length;
  {
    peg::tree_context context;
    peg::cursor at = text;
    Ours(at, context);
    lazy_input check(text, length, "buffer");
    const auto root = pegtl::parse_tree::parse<reference::list, Selector>(check);
    if (!root || !check.empty()) {
      state.SkipWithError("PEGTL's tree build did not consume the whole buffer");
      return;
    }
    if (count_below(*root) != count_ours(context.root())) {
      state.SkipWithError("PEGTL kept another number of nodes than our builder");
      return;
    }
    state.counters["nodes"] = static_cast<double>(count_below(*root));
  }
  std::int64_t allocations = 0;
  for (auto _ : state) {
    lazy_input buffer(text, length, "buffer");
    const std::int64_t before = hook::allocations();
    auto root = pegtl::parse_tree::parse<reference::list, Selector>(buffer);
    allocations += hook::allocations() - before;
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  set_common_counters(state, in, allocations);
}

void register_all() {
  for (const input& in : peg_trees::bench::inputs()) {
    if (!in.at_p_size) {
      continue;  // PEGTL's trees of the larger buffers would take gigabytes
    }
    benchmark::RegisterBenchmark(row_name("pegtl/recognizer/" + in.name).c_str(), pegtl_recognizer,
                                 std::cref(in));
    benchmark::RegisterBenchmark(
        row_name("pegtl/parse_tree/" + in.name).c_str(),
        pegtl_tree<reference::parse_tree_selector, peg_trees::parse_tree_list>, std::cref(in));
    benchmark::RegisterBenchmark(
        row_name("pegtl/syntax_tree/" + in.name).c_str(),
        pegtl_tree<reference::syntax_tree_selector, peg_trees::syntax_tree_list>, std::cref(in));
  }
}

const bool registered = peg_trees::bench::add_rows(register_all);

}  // namespace
