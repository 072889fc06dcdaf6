// expect: peg: a type used as a matcher does not declare what it is
// A matcher of one's own with a match function but no declaration of its kind: the runtime
// cannot tell what it may match, link or leave behind, so it is refused where it is used.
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

struct digits : peg::seq<digit, peg::star<digit>> {};

int main() {
  peg::no_tree context;
  peg::cursor at = "12";
  return peg::parse<digits>(at, context) ? 0 : 1;
}
