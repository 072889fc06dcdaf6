#include "json.hpp"

#include <algorithm>
#include <string_view>

namespace peg_trees::json {

namespace {

template <class Build>
bool build(const char* text, std::size_t length, tree_context& context) {
  return peg::parse<typename json_grammar<Build>::text>(std::string_view(text, length), context);
}

// The error locator: the recognizer, with every terminal noting how far it got.
struct locator_context : peg::depth_limit, peg::text_bound {
  locator_context() noexcept : peg::depth_limit(max_nesting) {}
  peg::cursor farthest = nullptr;
};

template <class Terminal>
struct noting_farthest {
  template <class Context>
  static bool match(peg::cursor& at, Context& context) {
    if (!Terminal::match(at, context)) {
      return false;
    }
    context.farthest = std::max(context.farthest, at);
    return true;
  }
};

struct locate : peg::recognize {
  template <class Terminal>
  using token = noting_farthest<Terminal>;
};

}  // namespace

bool build_syntax_tree(const char* text, std::size_t length, tree_context& context) {
  return build<peg::build_syntax_tree>(text, length, context);
}

bool build_parse_tree(const char* text, std::size_t length, tree_context& context) {
  return build<peg::build_parse_tree>(text, length, context);
}

stop_point locate_stop(const char* text, std::size_t length) {
  locator_context context;
  context.farthest = text;
  if (peg::parse<json_grammar<locate>::text>(std::string_view(text, length), context)) {
    return {length, false};
  }
  if (context.depth_exceeded()) {  // where the level that is one too deep opens
    return {static_cast<std::size_t>(context.depth_exceeded_offset()), true};
  }
  return {static_cast<std::size_t>(context.farthest - text), false};
}

}  // namespace peg_trees::json
