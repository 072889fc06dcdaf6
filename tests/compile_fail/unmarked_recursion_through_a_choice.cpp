// expect: peg: an operand is used before its definition
// A value that nests through an array, written as a class template, recursing without
// peg::outlined: the rule named in the report is the one whose definition is in progress.
#include "peg/peg_tree.hpp"
template <class Build>
struct toml {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;
  struct value;
  struct array
      : node<1, peg::seq<peg::one<'['>,
                         peg::opt<peg::seq<value, peg::star<peg::seq<peg::one<','>, value>>>>,
                         peg::one<']'>>> {};
  struct value : peg::choice<leaf<2, peg::range_run<'0', '9'>>, array> {};
  struct text : peg::seq<value, peg::end_of_text> {};
};
int main() {
  peg::tree_context context;
  peg::cursor at = "[1]";
  return peg::parse<toml<peg::build_parse_tree>::text>(at, context) ? 0 : 1;
}
