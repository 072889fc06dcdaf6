#pragma once

#include "engine/grammar.hpp"

namespace peg_trees::engine {

// Fills g.fast from the grammar's instructions, once their properties, first character tests,
// skips and recursion points are placed.
void compile_fast(grammar& g);

}  // namespace peg_trees::engine
