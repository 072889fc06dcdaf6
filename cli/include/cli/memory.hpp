#pragma once

#include <cstddef>

namespace peg_trees::cli {

// The memory that the process can have: the least of the machine's physical memory, its memory
// cgroup's limit (cgroup v2's memory.max or v1's memory.limit_in_bytes, at the process's own
// cgroup and at the root that a container shows) and its address-space and data-size limits
// (ulimit -v, ulimit -d). SIZE_MAX where none of them is known.
std::size_t memory_available();

// The default memory limit of the tree of a text of `text_size` bytes: half of what the process
// can have beside the text, so that the rest of the program, and the machine, keep room; 0 when
// the text alone takes all of it.
std::size_t default_max_memory(std::size_t text_size);

}  // namespace peg_trees::cli
