// expect: the body of a leaf links nodes
// not: used before its definition
// A leaf over a rule with a leaf, in a grammar written as a class template, named by a rule after
// it: the leaf's error is the only one; the rule that names it is not reported as undefined.
#include "peg/peg_tree.hpp"

template <class Build>
struct grammar {
  struct digit : Build::template leaf<1, peg::ranges<'0', '9'>> {};
  struct number : Build::template leaf<2, peg::seq<digit, peg::star<peg::ranges<'0', '9'>>>> {};
  struct item : peg::choice<number, peg::one<'x'>> {};
  struct list : Build::template node<3, peg::seq<item, peg::star<peg::seq<peg::one<','>, item>>>> {
  };
};

int main() {
  peg::tree_context context;
  peg::cursor at = "1";
  return peg::parse<grammar<peg::build_parse_tree>::list>(at, context) ? 0 : 1;
}
