/*
 * Turns the clock ticks between a timer's start and its destruction into one line of seconds on
 * standard output.
 */
#include "perf/cpu_timer.hpp"

#include <iomanip>
#include <iostream>
#include <ostream>

namespace peg_trees {

void write_cpu_report(std::ostream& out, const std::string& label, std::clock_t elapsed_ticks,
                      std::clock_t ticks_per_second) {
  // Converting before the division keeps the fraction: 250000 ticks at 1000000 per second give
  // 0.25.
  const double seconds = static_cast<double>(elapsed_ticks) / static_cast<double>(ticks_per_second);
  out << ">> CPU usage (" << std::right << std::setw(35) << label << ") = " << std::setprecision(12)
      << seconds << " seconds" << std::endl;
}

cpu_timer::~cpu_timer() {
  stop_ticks_ = std::clock();
  write_cpu_report(std::cout, label_, stop_ticks_ - start_ticks_, CLOCKS_PER_SEC);
}

}  // namespace peg_trees
