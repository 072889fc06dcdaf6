// expect: the operand of peg::plus can match the empty text
// Lines whose last one may be empty: the line rule matches the empty text at the end.
#include "peg/peg_tree.hpp"

using build = peg::build_parse_tree;

struct line
    : build::leaf<1, peg::seq<peg::star<peg::range_run<'a', 'z'>>, peg::opt<peg::one<'\n'>>>> {};
struct lines : peg::plus<line> {};

int main() {
  peg::tree_context context;
  return peg::parse<lines>("a\nb", context) ? 0 : 1;
}
