#pragma once

#include <iosfwd>

#include "peg/tree_node.hpp"
#include "render/rule_name.hpp"

namespace peg_trees {

// Writes the tree rooted at `node` (its siblings not included) as one JSON value followed by a
// line feed. Each node is an object
//   {"id":3,"rule":"array","begin":0,"end":9,"children":[...]}
// with its rule id, its rule name from [first, last) (null when the table has none), and the
// byte offsets of its stretch from `text`, the start of the text it was built from. A node
// without children is a leaf: it has "text", its stretch's bytes as a JSON string, in place of
// "children". The output is valid JSON for any bytes: quotes, backslashes and control
// characters are escaped, and each ill-formed UTF-8 sequence (the maximal subpart that Unicode
// recommends replacing) becomes U+FFFD, so "begin" and "end" are the way to the exact bytes.
// The walk keeps its own stack, so any depth of tree is written.
void write_json(std::ostream& out, const peg::tree_node& node, const char* text,
                const rule_name_entry* first, const rule_name_entry* last);

}  // namespace peg_trees
