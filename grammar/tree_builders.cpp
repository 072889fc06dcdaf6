#include "grammar/tree_builders.hpp"

#include "grammar/expression_grammar.hpp"

namespace peg_trees {

bool parse_tree_expr(peg::cursor& at, peg::tree_context& context) {
  return parse_tree_grammar::expr::match(at, context);
}

bool syntax_tree_expr(peg::cursor& at, peg::tree_context& context) {
  return syntax_tree_grammar::expr::match(at, context);
}

bool parse_tree_list(peg::cursor& at, peg::tree_context& context) {
  return parse_tree_grammar::expression_list::match(at, context);
}

bool syntax_tree_list(peg::cursor& at, peg::tree_context& context) {
  return syntax_tree_grammar::expression_list::match(at, context);
}

}  // namespace peg_trees
