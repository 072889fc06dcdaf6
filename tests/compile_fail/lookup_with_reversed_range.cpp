// expect: every range must be non-empty and exclude the NUL, lo before hi
// A range written high bound first would be an empty class: every test of it fails.
#include "peg/peg_tree.hpp"

struct letters : peg::lookup_run<'z', 'a'> {};

int main() {
  peg::no_tree context;
  peg::cursor at = "abc";
  return letters::match(at, context) ? 0 : 1;
}
