// expect: the operand of peg::plus can match the empty text
// not: the operand of peg::star
// A repetition of one or more over an operand that can match the empty text: reported as the
// plus it is written as, not also as the repetition that follows its first iteration.
#include "peg/peg_tree.hpp"

struct maybe_digit : peg::opt<peg::ranges<'0', '9'>> {};
struct digits : peg::plus<maybe_digit> {};

int main() {
  peg::no_tree context;
  peg::cursor at = "12";
  return peg::parse<digits>(at, context) ? 0 : 1;
}
