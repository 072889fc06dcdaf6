#pragma once

#include <cstdio>
#include <cstdlib>

#include "peg/tree_node.hpp"

// Property checks shared by the fuzz targets: a violated property is reported by name and aborts,
// so that libFuzzer records the input.
namespace peg_trees::fuzz {

inline void require(bool condition, const char* property) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
  }
}

inline int count_children(const peg::tree_node& node) {
  int count = 0;
  for (const peg::tree_node* child = node.child; child != nullptr; child = child->next) {
    ++count;
  }
  return count;
}

}  // namespace peg_trees::fuzz
