// Linked into a copy of json_tree: PEG_TREES_FAIL_ALLOCATION=N makes the N-th allocation after
// static initialisation throw std::bad_alloc, through the test allocation hook.
#include <cstdlib>

#include "allocation_hook.hpp"

namespace {

const bool armed = [] {
  const char* const n = std::getenv("PEG_TREES_FAIL_ALLOCATION");
  if (n != nullptr) {
    peg_trees::allocation_hook::fail_at(std::atoll(n));
  }
  return n != nullptr;
}();

}  // namespace
