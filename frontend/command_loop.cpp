#include "frontend/command_loop.hpp"

#include <cstdlib>
#include <iostream>
#include <new>

#include "frontend/commands.hpp"

namespace peg_trees {

namespace {

int fail_with(const char* message) {
  std::cerr << "peg_trees: " << message << std::endl;
  return EXIT_FAILURE;
}

int cannot_write() {
  return fail_with("cannot write to standard output");
}

// Why a read of `in` failed: an error of the stream buffer sets the bad state; a read that stops
// short of the end of the input had stored a full buffer without meeting the newline.
int input_ended(const std::istream& in) {
  if (in.bad()) {
    return fail_with("cannot read standard input");
  }
  if (!in.eof()) {
    return fail_with("input line longer than 1047 characters; stopping");
  }
  return 0;
}

}  // namespace

int run_command_loop(std::istream& in) {
  static_assert(max_line_length == 1047, "the over-long line message states the limit");
  try {
    print_welcome();
    if (!std::cout) {
      return cannot_write();
    }
    char line_buffer[line_buffer_size];
    for (;;) {
      in.getline(line_buffer, line_buffer_size);
      if (in.fail()) {
        return input_ended(in);
      }
      handle_line(line_buffer);
      if (!std::cout) {
        return cannot_write();
      }
    }
  } catch (const std::bad_alloc&) {
    return fail_with("out of memory");
  }
}

}  // namespace peg_trees
