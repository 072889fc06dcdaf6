/*
 * Builds untraced JSON trees, each call handing the text to the builder instantiated for one row
 * of tree_kinds.
 */
#include "json/json.hpp"

#include "json_build.hpp"

namespace peg_trees::json {

bool build_tree(const peg::tree_kind& kind, const char* text, std::size_t length,
                tree_context& context) {
  // Rows are matched by address, so passing a copy of a row fails the check there.
  return detail::build_kind(kind, text, length, context);
}

bool build_syntax_tree(const char* text, std::size_t length, tree_context& context) {
  constexpr const peg::tree_kind* kind = peg::find_tree_kind(tree_kinds, "syntax");
  return build_tree(*kind, text, length, context);
}

bool build_parse_tree(const char* text, std::size_t length, tree_context& context) {
  // The search by name runs at compile time, leaving only the row's address here.
  constexpr const peg::tree_kind* kind = peg::find_tree_kind(tree_kinds, "parse");
  return build_tree(*kind, text, length, context);
}

}  // namespace peg_trees::json
