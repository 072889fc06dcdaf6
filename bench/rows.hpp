#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

// What every file of rows shares: the run's heap mode and the names it gives rows, the list of
// row registrations that main runs once the mode is known, and the page-fault counter.
namespace peg_trees::bench {

// A run of the suite measures programs as they ship, with glibc's allocator at its defaults: a
// block freed at the top of the heap may go back to the kernel, and a large one is mapped afresh
// each time. Run with --warm_heap, main raises glibc's trim and mmap thresholds before any row
// runs, so freed memory stays in the process; every row's name then ends in "/warm_heap".
// mallopt holds for the whole process and cannot be undone, so one run is one mode.
inline bool& warm_heap_run() noexcept {
  static bool warm = false;
  return warm;
}

inline std::string row_name(std::string name) {
  if (warm_heap_run()) {
    name += "/warm_heap";
  }
  return name;
}

// Rows are registered by main, after the mode is set, so that their names can carry it. Each
// file of rows adds its registration function at static initialisation.
using rows_registration = void (*)();

inline std::vector<rows_registration>& row_registrations() {
  static std::vector<rows_registration> all;
  return all;
}

inline bool add_rows(rows_registration registration) {
  row_registrations().push_back(registration);
  return true;
}

// Page faults of this process so far, minor and major.
inline std::int64_t page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_minflt) + static_cast<std::int64_t>(usage.ru_majflt);
}

}  // namespace peg_trees::bench
