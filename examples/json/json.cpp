#include "json.hpp"

#include "json_build.hpp"

namespace peg_trees::json {

bool build_syntax_tree(const char* text, std::size_t length, tree_context& context) {
  return detail::build<peg::build_syntax_tree>(text, length, context);
}

bool build_parse_tree(const char* text, std::size_t length, tree_context& context) {
  return detail::build<peg::build_parse_tree>(text, length, context);
}

}  // namespace peg_trees::json
