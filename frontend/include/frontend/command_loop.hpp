#pragma once

#include <iosfwd>

namespace peg_trees {

// The session: greets the user, prints the usage text, then reads `in` one line at a time and
// hands each line to `handle_line`, writing to standard output. Returns the exit status:
// - 0 at the end of the input (a last line without a newline is still handled);
// - EXIT_FAILURE, with one line on standard error, when a line is longer than
//   `max_line_length` (nothing more is read), when reading fails, when standard output is in a
//   failed state after the welcome text or after a command, or when memory runs out. An
//   allocation failure is caught only here, after it has unwound through the command, so every
//   tree has been released and every running timer has written its report line.
int run_command_loop(std::istream& in);

}  // namespace peg_trees
