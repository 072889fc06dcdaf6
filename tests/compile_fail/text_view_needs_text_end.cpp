// expect: peg::parse over a whole text needs a context derived from peg::text_bound
// The recognizer's empty context cannot carry the text's end.
#include "peg/peg_tree.hpp"

struct digits : peg::seq<peg::range_run<'0', '9'>, peg::end_of_text> {};

int main() {
  peg::no_tree context;
  return peg::parse<digits>(std::string_view("12"), context) ? 0 : 1;
}
