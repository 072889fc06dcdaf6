#include "json.hpp"

#include <algorithm>

namespace peg_trees::json {

namespace {

template <class Build, class Context>
bool build(const char* text, std::size_t length, Context& context) {
  context.text_end = text + length;
  peg::cursor at = text;
  if (!peg::parse<typename json_grammar<Build>::text>(at, context)) {
    return false;
  }
  if (at != text + length + 1) {  // the NUL that ended the match lies inside the text
    context.discard_from(&context.root);
    return false;
  }
  return true;
}

// The error locator: the recognizer, with every terminal noting how far it got.
struct locator_context : nesting_budget, peg::text_bound {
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

bool build_syntax_tree(const char* text, std::size_t length, trace_context& context) {
  context.set_trace_origin(text);
  return build<peg::build_syntax_tree>(text, length, context);
}

bool build_parse_tree(const char* text, std::size_t length, trace_context& context) {
  context.set_trace_origin(text);
  return build<peg::build_parse_tree>(text, length, context);
}

stop_point locate_stop(const char* text, std::size_t length) {
  locator_context context;
  context.text_end = text + length;
  context.farthest = text;
  peg::cursor at = text;
  if (peg::parse<json_grammar<locate>::text>(at, context) && at == text + length + 1) {
    return {length, false};
  }
  return {static_cast<std::size_t>(context.farthest - text), context.too_deep};
}

}  // namespace peg_trees::json
