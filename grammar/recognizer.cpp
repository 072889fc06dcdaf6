/*
 * Runs the recognizer grammar's entry rules directly on the caller's cursor, which a failed match
 * puts back where it started.
 */
#include "grammar/recognizer.hpp"

#include "grammar/expression_grammar.hpp"

namespace peg_trees {

bool recognize_expression(peg::cursor& at, peg::no_tree& context) {
  return recognizer_grammar::whole_text::match(at, context);
}

bool recognize_expression_ws(peg::cursor& at, peg::no_tree& context) {
  return recognizer_grammar::expression_ws::match(at, context);
}

}  // namespace peg_trees
