// expect: peg: an operand is used before its definition
// The same grammar written with plain structs: `expr` is used before its definition.
#include "peg/peg_tree.hpp"

using build = peg::build_syntax_tree;

struct expr;
struct atom
    : build::node<
          1, peg::choice<peg::range_run<'0', '9'>, peg::seq<peg::one<'('>, expr, peg::one<')'>>>> {
};
struct expr : build::node<2, peg::seq<atom, peg::star<peg::seq<peg::one<'+'>, atom>>>> {};

int main() {
  peg::tree_context context;
  return peg::parse<expr>("1", context) ? 0 : 1;
}
