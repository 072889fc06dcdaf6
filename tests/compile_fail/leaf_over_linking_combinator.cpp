// expect: the body of a leaf links nodes
// A combinator of one's own over a rule with a leaf, under a leaf: its declaration says it
// links nodes, which would become the outer leaf's siblings.
#include "examples/custom/exactly.hpp"
#include "peg/peg_tree.hpp"

struct digit : peg::build_parse_tree::leaf<1, peg::ranges<'0', '9'>> {};
struct code : peg::build_parse_tree::leaf<2, custom::exactly<3, digit>> {};

int main() {
  peg::tree_context context;
  peg::cursor at = "123";
  return peg::parse<code>(at, context) ? 0 : 1;
}
