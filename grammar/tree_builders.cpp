#include "grammar/tree_builders.hpp"

#include "grammar/expression_grammar.hpp"
#include "peg/parse.hpp"

namespace peg_trees {

bool parse_tree_expr(peg::cursor& at, peg::tree_context& context) {
  return peg::parse<parse_tree_grammar::expr>(at, context);
}

bool syntax_tree_expr(peg::cursor& at, peg::tree_context& context) {
  return peg::parse<syntax_tree_grammar::expr>(at, context);
}

bool parse_tree_expr(peg::cursor& at, trace_context& context) {
  context.set_trace_origin(at);
  return peg::parse<parse_tree_grammar::expr>(at, context);
}

bool syntax_tree_expr(peg::cursor& at, trace_context& context) {
  context.set_trace_origin(at);
  return peg::parse<syntax_tree_grammar::expr>(at, context);
}

bool parse_tree_list(peg::cursor& at, peg::tree_context& context) {
  return peg::parse<parse_tree_grammar::expression_list>(at, context);
}

bool syntax_tree_list(peg::cursor& at, peg::tree_context& context) {
  return peg::parse<syntax_tree_grammar::expression_list>(at, context);
}

}  // namespace peg_trees
