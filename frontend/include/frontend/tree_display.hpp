#pragma once

#include "peg/tree_shape.hpp"
#include "render/tree_printer.hpp"

namespace peg_trees {

// Writes to standard output with a line width of 50 and the expression grammar's rule names.
extern const tree_printer global_tree_printer;

// Writes the header "<title> Tree of <text> :" ("Parse Tree of", "Syntax Tree of"), then the
// tree of the longest leading expression of `text` indented by four blanks, or "parse error".
// `kind` is a row of the expression grammar's tree_kinds.
void show_tree(const peg::tree_kind& kind, const char* text);

// Both trees of the built-in sample "2*(3+5)", then an invitation to go on.
void show_samples();

}  // namespace peg_trees
