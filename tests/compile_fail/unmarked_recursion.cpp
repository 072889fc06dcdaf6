// expect: peg: an operand is used before its definition
// A grammar in the guide's style, a class template over the build policy, that recurses through
// `expr` without marking that use with peg::outlined.
#include "peg/peg_tree.hpp"

template <class Build>
struct grammar {
  struct expr;
  struct atom : Build::template node<1, peg::choice<peg::range_run<'0', '9'>,
                                                    peg::seq<peg::one<'('>, expr, peg::one<')'>>>> {
  };
  struct expr : Build::template node<2, peg::seq<atom, peg::star<peg::seq<peg::one<'+'>, atom>>>> {
  };
};

int main() {
  peg::tree_context context;
  return peg::parse<grammar<peg::build_parse_tree>::expr>("1", context) ? 0 : 1;
}
