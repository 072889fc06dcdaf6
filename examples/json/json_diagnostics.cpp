// The traced builds and the error report: each a pass of its own over the grammar, kept apart
// from json.cpp so that the builders there compile exactly as they would without them.
#include "json/json.hpp"
#include "json_build.hpp"
#include "peg/error_report.hpp"
#include "peg/trace.hpp"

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

peg::error_report report_error(const char* text, std::size_t length) {
  using grammar = json_grammar<peg::recognize>;
  // Whitespace may come almost anywhere, and a string's plain characters and UTF-8 sequences
  // wherever its closing quote may: naming them would only lengthen every message.
  static const peg::terminal_name names[] = {
      peg::name_terminal<grammar::blank>(nullptr),
      peg::name_terminal<grammar::plain>(nullptr),
      peg::name_terminal<grammar::utf8_lead>(nullptr),
  };
  peg::error_context<recognizer_context> context;
  return peg::report_error<grammar::text>(peg::terminated_text(text, length), context, names);
}

}  // namespace peg_trees::json
