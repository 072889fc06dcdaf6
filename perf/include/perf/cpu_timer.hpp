#pragma once

#include <ctime>
#include <iosfwd>
#include <string>
#include <utility>

namespace peg_trees {

// Writes one report line: ">> CPU usage (", the label right-aligned in 35 characters, ") = ", the
// elapsed time in seconds with 12 significant digits, " seconds", a newline and a flush. The
// precision stays set on `out`.
void write_cpu_report(std::ostream& out, const std::string& label, std::clock_t elapsed_ticks,
                      std::clock_t ticks_per_second);

// Times its own lifetime in process CPU time and reports it on standard output when it ends,
// also when an exception ends the timed scope. The clock is read first on creation and first on
// ending, so building the label and writing the line fall outside the measured interval.
class cpu_timer {
 public:
  cpu_timer() : start_ticks_(std::clock()) {}
  cpu_timer(const cpu_timer&) = delete;
  cpu_timer& operator=(const cpu_timer&) = delete;
  cpu_timer(cpu_timer&&) = delete;
  cpu_timer& operator=(cpu_timer&&) = delete;
  ~cpu_timer();

  void set_label(std::string text) { label_ = std::move(text); }

 private:
  std::clock_t start_ticks_;
  std::clock_t stop_ticks_ = 0;
  std::string label_;
};

}  // namespace peg_trees
