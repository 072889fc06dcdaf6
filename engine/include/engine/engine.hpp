#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/grammar.hpp"
#include "peg/error_report.hpp"
#include "peg/trace.hpp"
#include "peg/tree_context.hpp"

namespace peg_trees::engine {

// The two trees a grammar builds: the parse tree keeps every node; the syntax tree gives each
// node rule its shape (tree_shape: folded into its only child unless the rule says otherwise).
enum class tree : std::uint8_t { parse, syntax };

// The two trees, one row each: the name under which a program or a page asks for it, its title
// in headings, and the tree. A page shows them in this order.
struct tree_kind {
  const char* name;
  const char* title;
  tree built;
};
inline constexpr tree_kind tree_kinds[] = {{"parse", "Parse", tree::parse},
                                           {"syntax", "Syntax", tree::syntax}};

// Packrat memoization of rule calls: each (rule, offset) outcome is kept in a table of at most
// `memo_entries` entries (16 bytes each), so that a rule is tried once per offset. Only calls
// that can link no node are memoized (in a recognizer, every call), since a kept outcome has no
// nodes to give back. A full table takes no more entries: the parse goes on without them.
struct run_options {
  bool memoize = false;
  std::size_t memo_entries = std::size_t{1} << 16;
};

// What a run did besides its verdict.
struct run_stats {
  std::size_t rule_runs = 0;  // rule calls whose body ran (a call answered by the table did not)
  std::size_t memo_hits = 0;
  std::size_t memo_stored = 0;
  bool memo_full = false;
};

// Each function runs the grammar's entry rule over `text` (followed by a NUL), as peg::parse
// does for a compiled grammar: the depth count opens afresh, a match that reached the context's
// depth limit fails, and on failure the tree is as it was. The text is accepted when the entry
// rule matches all of it; a match of a part of it is undone as a failure.

// Matching alone, under the depth limit given and the default step budget.
bool recognize(const grammar& g, std::string_view text, int depth_limit = 1000,
               const run_options& options = {}, run_stats* stats = nullptr);

// The tree of that kind, built into the context (cleared first if it holds a tree), of compact
// nodes (peg::compact_node): a text of more than peg::compact_node::max_length bytes is refused
// with std::length_error.
bool build(const grammar& g, tree kind, std::string_view text, peg::compact_tree_context& context,
           const run_options& options = {}, run_stats* stats = nullptr);

// The same build, recorded step by step in the context's trace (or sent to its sink). The
// context's trace filter chooses the terminals recorded, by their spelling, and with
// plain_rules the rules without a node (include_rule names compiled rules only). A terminal's
// events number it by its instruction, a plain rule's name it by its id (peg::trace_event);
// terminal_speller spells the terminals for peg::trace_writer. A traced context serves one build:
// one that still holds a tree is refused with std::logic_error.
using trace_context = peg::trace_context<peg::compact_tree_context>;
bool build(const grammar& g, tree kind, std::string_view text, trace_context& context);
peg::terminal_speller terminal_speller(const grammar& g) noexcept;

// Where and why the text is rejected, as peg::report_error gives it for a compiled grammar.
peg::error_report report_error(const grammar& g, std::string_view text, int depth_limit = 1000);

}  // namespace peg_trees::engine
