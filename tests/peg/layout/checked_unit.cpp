// Built with PEG_CHECKED=1 and without NDEBUG.
#include "grammar/expression_grammar.hpp"
#include "layout.hpp"
#include "peg/parse.hpp"
#include "peg/tree_context.hpp"

// Without this check, a build that lost the flag would compare two unchecked layouts, and the test
// would pass while proving nothing.
static_assert(PEG_CHECKED, "this file needs the checked build");

namespace peg_trees::testing {

layout checked_layout() {
  return {sizeof(peg::tree_context), alignof(peg::tree_context), sizeof(peg::node_pool),
          sizeof(peg::tree_node)};
}

bool build_checked(const char* text, peg::tree_context& context) {
  // The final position in this local cursor can be dropped, since whole_text itself requires the
  // end of the text.
  peg::cursor at = text;
  return peg::parse<syntax_tree_grammar::whole_text>(at, context);
}

}  // namespace peg_trees::testing
