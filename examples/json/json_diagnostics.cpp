// The error report: a pass of its own over the recognizer, kept apart from json.cpp so that the
// builders there compile exactly as they would without it, and from the traced builds
// (json_trace.cpp) so that the two compile side by side.
#include "json/json.hpp"
#include "json/json_grammar.hpp"
#include "peg/build.hpp"
#include "peg/error_report.hpp"

namespace peg_trees::json {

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
