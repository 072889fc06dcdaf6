// A program's whole use of the expression grammar in one translation unit, for measuring how
// long it takes to compile: the recognizer, both trees, each also traced, and the error report.
// pegtl_driver.cpp is the same with PEGTL; compile_time.sh compiles both.
#include <cstddef>
#include <cstring>
#include <iostream>

#include "grammar/expression_grammar.hpp"
#include "peg/error_report.hpp"
#include "peg/parse.hpp"
#include "peg/trace.hpp"
#include "peg/tree_context.hpp"

namespace {

using peg_trees::parse_tree_grammar;
using peg_trees::recognizer_grammar;
using peg_trees::syntax_tree_grammar;
using traced = peg::trace_context<peg::tree_context>;

bool recognize(const char* text) {
  peg::cursor at = text;
  peg::no_tree context;
  return peg::parse<recognizer_grammar::whole_text>(at, context);
}

template <class Grammar, class Context>
bool build(const char* text, Context& context) {
  peg::cursor at = text;
  return peg::parse<typename Grammar::whole_text>(at, context);
}

template <class Grammar>
std::size_t traced_events(const char* text) {
  traced context;
  context.set_trace_origin(text);
  build<Grammar>(text, context);
  return context.trace().events().size();
}

}  // namespace

int main(int argc, char** argv) {
  const char* const text = argc > 1 ? argv[1] : "2*(3+5)";
  peg::tree_context parse_tree;
  peg::tree_context syntax_tree;
  std::cout << recognize(text) << build<parse_tree_grammar>(text, parse_tree)
            << build<syntax_tree_grammar>(text, syntax_tree) << ' '
            << traced_events<parse_tree_grammar>(text) << ' '
            << traced_events<syntax_tree_grammar>(text) << '\n';
  peg::error_context<> errors;
  const peg::error_report report =
      peg::report_error<recognizer_grammar::whole_text>(text, std::strlen(text), errors);
  std::cout << report.offset << ' ' << peg::error_message(report) << '\n';
  return 0;
}
