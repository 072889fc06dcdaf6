#pragma once

#include "grammar/expression_grammar.hpp"
#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/parse.hpp"

namespace peg_trees {

// True when the text from the cursor to its terminator is one expression, optionally followed by
// spacing. On success the cursor stands on the terminator; on failure it is unchanged.
inline bool recognize_expression(peg::cursor& at, peg::no_tree& context) {
  return peg::parse<recognizer_grammar::whole_text>(at, context);
}

// One expression at the cursor and the spacing after it, with no end test. On success the cursor
// stands on the first character after that spacing; on failure it is unchanged. Always inlined,
// with every compiler, so that a loop calling it again and again keeps the cursor in a register
// instead of making a call and passing the cursor through memory for every expression.
PEG_ALWAYS_INLINE inline bool recognize_expression_ws(peg::cursor& at, peg::no_tree& context) {
  return peg::parse<recognizer_grammar::expression_ws>(at, context);
}

}  // namespace peg_trees
