#pragma once

#include <type_traits>

#include "grammar/rule_ids.hpp"
#include "grammar/spacing.hpp"
#include "peg/build.hpp"
#include "peg/chars.hpp"
#include "peg/combinators.hpp"
#include "peg/tree_node.hpp"

namespace peg_trees {

// The grammar of integer expressions, the one place where it is written:
//
//   expr  <- mexpr (("+" / "-") mexpr)*
//   mexpr <- atom ("*" atom)*
//   atom  <- int / "(" expr ")"
//   int   <- [0-9]+
//
// `Build` says how each rule is wrapped: peg::recognize builds nothing, peg::build_parse_tree and
// peg::build_syntax_tree link nodes. Every choice and every further iteration is decided by the
// character under the cursor, so no attempt does much work before it fails.
template <class Build>
struct expression_grammar {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;

  // An operator character, linked as a leaf as soon as it matched, then its operand. If the
  // operand fails, the repetition removes the leaf again; the repetition tests the operator
  // character before it prepares to, so the last, failing iteration costs one test.
  template <class Operators, class Operand>
  using operator_element = peg::seq<leaf<operator_id, Operators>, Operand>;

  struct expr;
  struct integer : leaf<int_id, peg::range_run<'0', '9'>> {};
  // The grammar recurses only through a parenthesised `expr`: that call is a real function call,
  // every other rule is inlined into its caller.
  struct atom
      : node<atom_id,
             peg::choice<integer, peg::seq<peg::one<'('>, peg::outlined<expr>, peg::one<')'>>>> {};
  struct mexpr : node<mexpr_id, peg::seq<atom, peg::star<operator_element<peg::one<'*'>, atom>>>> {
  };
  struct expr
      : node<expr_id, peg::seq<mexpr, peg::star<operator_element<peg::one<'+', '-'>, mexpr>>>> {};

  // `expr` where a parse of one expression begins. A tree builder runs it through the function
  // of the recursion point above (peg::entry_call), so that it compiles no copy of `expr` of its
  // own; the recognizer, whose parse is its hottest path, folds it in.
  using entry_expr =
      std::conditional_t<std::is_same_v<Build, peg::recognize>, expr, peg::entry_call<expr>>;

  // Entry rules: one whole text, one expression and the spacing behind it, and a run of
  // expressions each followed by spacing. The run folds `expr` into its loop, which is the tree
  // builders' hot path: a call per expression there costs about 8% of a build of short ones.
  struct whole_text : peg::seq<entry_expr, spacing, peg::end_of_text> {};
  struct expression_ws : peg::seq<entry_expr, spacing> {};
  struct expression_list : peg::plus<peg::seq<expr, spacing>> {};
};

using recognizer_grammar = expression_grammar<peg::recognize>;
using parse_tree_grammar = expression_grammar<peg::build_parse_tree>;
using syntax_tree_grammar = expression_grammar<peg::build_syntax_tree>;

}  // namespace peg_trees
