// expect: the operand of peg::star can match the empty text
// A repetition of optional commas would repeat forever where there is none.
#include "peg/peg_tree.hpp"

struct commas : peg::star<peg::opt<peg::one<','>>> {};

int main() {
  peg::no_tree context;
  peg::cursor at = ",,";
  return peg::parse<commas>(at, context) ? 0 : 1;
}
