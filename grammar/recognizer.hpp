#pragma once

#include "peg/cursor.hpp"
#include "peg/matcher.hpp"

namespace peg_trees {

// True when the text from the cursor to its terminator is one expression, optionally followed by
// spacing. On success the cursor stands one past the terminator; on failure it is unchanged.
bool recognize_expression(peg::cursor& at, peg::no_tree& context);

// One expression at the cursor and the spacing after it, with no end test. On success the cursor
// stands on the first character after that spacing; on failure it is unchanged.
bool recognize_expression_ws(peg::cursor& at, peg::no_tree& context);

}  // namespace peg_trees
