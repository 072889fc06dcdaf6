#pragma once

#include <iosfwd>

#include "peg/compact_node.hpp"
#include "peg/tree_node.hpp"
#include "render/rule_name.hpp"

namespace peg_trees {

// Writes the tree rooted at `node` (its siblings not included) as one JSON value followed by a
// line feed. A node without children is a leaf, written as an object
//   {"id":5,"rule":"number","begin":1,"end":2,"text":"1"}
// with its rule id, its rule name from [first, last) (null when the table has none), the byte
// offsets of its stretch from `text`, the start of the text it was built from, and its stretch's
// bytes as a JSON string. Any other node is an array of its own object, which has the number of
// its children in place of "text", followed by its children in order:
//   [{"id":3,"rule":"array","begin":0,"end":6,"children":2},{...},{...}]
// So the output nests one level per level of the tree (and its deepest inner node's object one
// more), and a reader with a nesting limit of N reads back any tree N levels deep. The output is
// valid JSON for any bytes: quotes, backslashes and control characters are escaped, and each
// ill-formed UTF-8 sequence (the maximal subpart that Unicode recommends replacing) becomes
// U+FFFD, so "begin" and "end" are the way to the exact bytes. The walk keeps its own stack, so
// any depth of tree is written.
template <class Node>
void write_json(std::ostream& out, const Node& node, const char* text, const rule_name_entry* first,
                const rule_name_entry* last);

// Defined for the runtime's two node types, peg::tree_node and peg::compact_node.
extern template void write_json(std::ostream&, const peg::tree_node&, const char*,
                                const rule_name_entry*, const rule_name_entry*);
extern template void write_json(std::ostream&, const peg::compact_node&, const char*,
                                const rule_name_entry*, const rule_name_entry*);

}  // namespace peg_trees
