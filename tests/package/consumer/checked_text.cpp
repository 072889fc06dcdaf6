// Built against peg_trees::peg_checked in an optimised build: the runtime's checks are on, so
// that a text promised to be followed by a NUL and not followed by one stops the program with the
// check's report before any byte is parsed.

#include <cstdio>

#include "peg/peg_tree.hpp"

static_assert(PEG_CHECKED == 1, "peg_trees::peg_checked turns the checked build on");

int main() {
  const char bytes[] = {'1', '2', '3'};
  const peg::terminated_text text(bytes, 2);  // bytes[2] is '3', not a NUL
  std::printf("the checked build let through %zu bytes\n", text.view().size());
  return 0;
}
