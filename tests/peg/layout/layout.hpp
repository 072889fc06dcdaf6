#pragma once

#include <cstddef>

#include "peg/tree_context.hpp"

namespace peg_trees::testing {

// What one translation unit sees of the runtime's types.
struct layout {
  std::size_t context_size;
  std::size_t context_alignment;
  std::size_t pool_size;
  std::size_t node_size;
};

// Defined in a file built with the checked build's checks, and in one built without them.
layout checked_layout();
layout unchecked_layout();

// Builds the syntax tree of `text` in a context that the caller made, in the checked file.
bool build_checked(const char* text, peg::tree_context& context);

}  // namespace peg_trees::testing
