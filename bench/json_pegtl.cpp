// PEGTL's own JSON grammar (tao/pegtl/contrib/json.hpp) on each document of the corpus: its
// recognizer on a memory input, and its parse tree keeping the nodes ours keeps (objects, arrays,
// members and the scalars), as it is and with fold_one on objects and arrays (our syntax tree).
// Before timing, each run is checked to accept the whole document and to keep as many nodes as our
// builder of the same tree. A tree row times building the tree and releasing it, as ours does.
#include <benchmark/benchmark.h>

#include <tao/pegtl.hpp>
#include <tao/pegtl/contrib/json.hpp>
#include <tao/pegtl/contrib/parse_tree.hpp>

#include "allocation_hook.hpp"
#include "json/json.hpp"
#include "json_rows.hpp"
#include "node_counts.hpp"

namespace {

namespace pegtl = tao::pegtl;
namespace pj = tao::pegtl::json;
namespace hook = peg_trees::allocation_hook;
using peg_trees::bench::count_below;
using peg_trees::bench::count_ours;
namespace json = peg_trees::json;
using peg_trees::bench::register_json_row;
using peg_trees::bench::set_json_counters;

using lazy_input = pegtl::memory_input<pegtl::tracking_mode::lazy>;
using pegtl_text = pegtl::seq<pj::text, pegtl::eof>;

template <class Rule>
using parse_tree_selector =
    pegtl::parse_tree::selector<Rule, pegtl::parse_tree::store_content::on<
                                          pj::object, pj::array, pj::member, pj::key, pj::string,
                                          pj::number, pj::true_, pj::false_, pj::null>>;

template <class Rule>
using syntax_tree_selector = pegtl::parse_tree::selector<
    Rule,
    pegtl::parse_tree::store_content::on<pj::member, pj::key, pj::string, pj::number, pj::true_,
                                         pj::false_, pj::null>,
    pegtl::parse_tree::fold_one::on<pj::object, pj::array>>;

bool pegtl_accepts(const std::string& document) {
  lazy_input in(document.data(), document.size(), "document");
  try {
    return pegtl::parse<pegtl::must<pegtl_text>>(in);
  } catch (const pegtl::parse_error&) {
    return false;
  }
}

void pegtl_recognizer(benchmark::State& state, const std::string& document) {
  if (!pegtl_accepts(document)) {
    state.SkipWithError("PEGTL's JSON grammar rejected the document");
    return;
  }
  const std::int64_t before = hook::allocations();
  for (auto _ : state) {
    lazy_input in(document.data(), document.size(), "document");
    benchmark::DoNotOptimize(pegtl::parse<pegtl_text>(in));
  }
  set_json_counters(state, document, hook::allocations() - before);
}

template <template <class> class Selector,
          bool (*Ours)(const char*, std::size_t, json::tree_context&)>
void pegtl_tree(benchmark::State& state, const std::string& document) {
  {
    json::tree_context context;
    Ours(document.c_str(), document.size(), context);
    lazy_input check(document.data(), document.size(), "document");
    const auto root = pegtl::parse_tree::parse<pj::text, Selector>(check);
    if (!root || !check.empty()) {
      state.SkipWithError("PEGTL's tree build did not accept the whole document");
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
    lazy_input in(document.data(), document.size(), "document");
    const std::int64_t before = hook::allocations();
    auto root = pegtl::parse_tree::parse<pj::text, Selector>(in);
    benchmark::DoNotOptimize(root.get());
    root.reset();
    allocations += hook::allocations() - before;
  }
  set_json_counters(state, document, allocations);
}

void register_rows() {
  register_json_row("pegtl/recognizer", pegtl_recognizer);
  register_json_row("pegtl/syntax_tree", pegtl_tree<syntax_tree_selector, json::build_syntax_tree>);
  register_json_row("pegtl/parse_tree", pegtl_tree<parse_tree_selector, json::build_parse_tree>);
}

const bool registered = peg_trees::bench::add_rows(register_rows);

}  // namespace
