// expect: peg: a type used as a matcher does not declare what it is
// A matcher of one's own without a declaration, given to peg::parse as the entry rule, where no
// combinator names it.
#include "peg/peg_tree.hpp"

struct digit {
  template <class Context>
  static bool match(peg::cursor& at, Context& /*context*/) {
    if (*at < '0' || *at > '9') {
      return false;
    }
    ++at;
    return true;
  }
};

int main() {
  peg::tree_context context;
  peg::cursor at = "1";
  return peg::parse<digit>(at, context) ? 0 : 1;
}
