#pragma once

#include <cstddef>

#include "json/json_grammar.hpp"
#include "peg/cursor.hpp"
#include "peg/error_report.hpp"
#include "peg/parse.hpp"
#include "peg/text_bound.hpp"
#include "peg/trace_context_fwd.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_shape.hpp"
#include "peg/word_run.hpp"

namespace peg_trees::json {

// Every function here reads the `length` bytes at `text`, which must be followed by a NUL
// (std::string::c_str() is); a NUL among those bytes is a byte that no JSON text contains. Nodes
// point into the text, which must outlive the tree.

// The recognizer's context: the depth limit, and the text's end for the word-wide runs.
struct recognizer_context : peg::recognizer_context {
  // The error report's pass is measured as a hot path of its own: its rules stay folded into the
  // recursion points, as the recognizer's are (peg::rule_calls).
  static constexpr bool peg_rule_calls = false;
  recognizer_context() noexcept { set_limit(max_nesting); }
};

// The tree builders' context: a tree of compact nodes (20 bytes each; a document's tree has
// about one node for every value, and for every key of an object), whose depth limit is
// max_nesting. A text of more than peg::compact_node::max_length bytes is refused with
// std::length_error.
class tree_context : public peg::compact_tree_context {
 public:
  tree_context() noexcept { set_limit(max_nesting); }
  explicit tree_context(peg::compact_node_pool::block_sizes sizes) noexcept
      : peg::compact_tree_context(sizes) {
    set_limit(max_nesting);
  }
};

// True when the text is one JSON text.
inline bool recognize(const char* text, std::size_t length) {
  recognizer_context context;
  return peg::parse<json_grammar<peg::recognize>::text>(peg::terminated_text(text, length),
                                                        context);
}

// The trees that JSON's programs build, one row each (its name, its title, its shape): json_tree
// and the playground take their trees from here, and json.cpp makes each row's builder from its
// shape, so that a new kind of tree is a new row. A build may append rows of its own:
// PEG_TREES_MORE_JSON_TREE_KINDS, when defined, is a comma and the rows, defined alike in every
// file of the program.
#ifndef PEG_TREES_MORE_JSON_TREE_KINDS
#define PEG_TREES_MORE_JSON_TREE_KINDS
#endif
inline constexpr peg::tree_kind tree_kinds[] = {
    peg::syntax_tree_kind, peg::parse_tree_kind PEG_TREES_MORE_JSON_TREE_KINDS};

// On success the context's root holds the tree of the text in the shape of `kind`, a row of
// tree_kinds; in the syntax tree every object or array with exactly one element has been folded
// into that element. On failure the tree is empty. The context must hold no tree (a new one, or
// one cleared since its last build).
bool build_tree(const peg::tree_kind& kind, const char* text, std::size_t length,
                tree_context& context);
bool build_syntax_tree(const char* text, std::size_t length, tree_context& context);
bool build_parse_tree(const char* text, std::size_t length, tree_context& context);

// The same builds, recorded step by step in the context's trace (peg/trace_event.hpp), with
// offsets from the start of the text.
using trace_context = peg::trace_context<tree_context>;
bool build_tree(const peg::tree_kind& kind, const char* text, std::size_t length,
                trace_context& context);
bool build_syntax_tree(const char* text, std::size_t length, trace_context& context);
bool build_parse_tree(const char* text, std::size_t length, trace_context& context);

// Where and why a text that is not JSON is rejected, by the runtime's report pass over the
// recognizer (peg/error_report.hpp): the offset of the first byte that no JSON text can continue
// with (the length when the text ends too early, and for a text that is JSON), its line and
// column, and the tokens that could have come there, whitespace left out. The reason is
// depth_limit where that byte opens an array or object nested too deeply.
peg::error_report report_error(const char* text, std::size_t length);

}  // namespace peg_trees::json
