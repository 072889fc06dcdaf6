// expect: the body of a leaf links nodes
// A leaf over a rule that links a leaf of its own: the inner leaf would become a sibling.
#include "peg/peg_tree.hpp"

using build = peg::build_parse_tree;

struct digit : build::leaf<1, peg::ranges<'0', '9'>> {};
struct number : build::leaf<2, peg::seq<digit, peg::star<peg::ranges<'0', '9'>>>> {};

int main() {
  peg::tree_context context;
  return peg::parse<number>("12", context) ? 0 : 1;
}
