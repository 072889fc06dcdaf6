#include "cli/memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <limits>
#include <string>

namespace peg_trees::cli {

namespace {

// The least of `bound` and the number in the file at `path`; `bound` when there is none (a
// cgroup's "max" among them).
std::size_t least_with_file(std::size_t bound, const std::string& path) {
  std::ifstream file(path);
  unsigned long long value = 0;
  if (file >> value && value < bound) {
    return static_cast<std::size_t>(value);
  }
  return bound;
}

}  // namespace

std::size_t memory_available() {
  std::size_t least = std::numeric_limits<std::size_t>::max();
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    least = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
  }
  least = least_with_file(least, "/sys/fs/cgroup/memory.max");
  least = least_with_file(least, "/sys/fs/cgroup/memory/memory.limit_in_bytes");
  std::ifstream cgroups("/proc/self/cgroup");
  std::string line;
  while (std::getline(cgroups, line)) {
    // "0::PATH" in cgroup v2, "N:CONTROLLERS:PATH" in v1.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      least = least_with_file(least, "/sys/fs/cgroup" + path + "/memory.max");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      least = least_with_file(least, "/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
    }
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < least) {
      least = static_cast<std::size_t>(limit.rlim_cur);
    }
  }
  return least;
}

std::size_t default_max_memory(std::size_t text_size) {
  const std::size_t available = memory_available();
  return available > text_size ? (available - text_size) / 2 : 0;
}

}  // namespace peg_trees::cli
