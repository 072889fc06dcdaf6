#pragma once

#include "peg/tree_kind.hpp"
#include "render/tree_printer.hpp"

namespace peg_trees {

// Writes to standard output with a line width of 50 and the expression grammar's rule names.
extern const tree_printer global_tree_printer;

// Writes the header "Parse Tree of <text> :" or "Syntax Tree of <text> :", then the tree of the
// longest leading expression of `text` indented by four blanks, or "parse error".
void show_tree(peg::tree_kind kind, const char* text);

// Both trees of the built-in sample "2*(3+5)", then an invitation to go on.
void show_samples();

}  // namespace peg_trees
