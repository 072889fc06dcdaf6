#pragma once

#include "peg/cursor.hpp"
#include "peg/trace_context_fwd.hpp"
#include "peg/tree_context.hpp"

namespace peg_trees {

// The `expr` rule of each builder: on success the context's root holds the tree of the longest
// leading expression and the cursor stands right after it (nothing behind it is read). On failure
// the context and the cursor are as they were.
bool parse_tree_expr(peg::cursor& at, peg::tree_context& context);
bool syntax_tree_expr(peg::cursor& at, peg::tree_context& context);

// The same `expr` rules, recorded step by step in the context's trace (peg/trace_event.hpp), with
// offsets from where the cursor stood.
using trace_context = peg::trace_context<peg::tree_context>;
bool parse_tree_expr(peg::cursor& at, trace_context& context);
bool syntax_tree_expr(peg::cursor& at, trace_context& context);

// list <- expr spacing (expr spacing)*: one top-level tree per expression, linked through `next`
// in text order. Fails only when the first expression fails; stops with success where the text
// no longer begins an expression.
bool parse_tree_list(peg::cursor& at, peg::tree_context& context);
bool syntax_tree_list(peg::cursor& at, peg::tree_context& context);

}  // namespace peg_trees
