// The traced builds, a unit of their own: the trace's hooks make each build a second, larger
// instantiation of the grammar, kept apart from json.cpp so that the builders there compile
// exactly as they would without them, and from the error report so that the two compile side by
// side.
#include "json/json.hpp"
#include "json_build.hpp"
#include "peg/trace_context.hpp"

namespace peg_trees::json {

bool build_tree(const peg::tree_kind& kind, const char* text, std::size_t length,
                trace_context& context) {
  context.set_trace_origin(text);
  return detail::build_kind(kind, text, length, context);
}

bool build_syntax_tree(const char* text, std::size_t length, trace_context& context) {
  constexpr const peg::tree_kind* kind = peg::find_tree_kind(tree_kinds, "syntax");
  return build_tree(*kind, text, length, context);
}

bool build_parse_tree(const char* text, std::size_t length, trace_context& context) {
  constexpr const peg::tree_kind* kind = peg::find_tree_kind(tree_kinds, "parse");
  return build_tree(*kind, text, length, context);
}

}  // namespace peg_trees::json
