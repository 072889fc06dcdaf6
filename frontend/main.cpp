#include <iostream>

#include "frontend/commands.hpp"

// Greets the user, prints the usage text, then handles one line at a time until the input stream
// fails: at the end of input, on a read error, or at a line longer than the buffer holds.
int main() {
  std::cout << "welcome to the samples of PARSE TREES & SYNTAX TREES" << std::endl;
  peg_trees::print_usage();
  char line_buffer[peg_trees::line_buffer_size];
  for (;;) {
    std::cin.getline(line_buffer, peg_trees::line_buffer_size);
    if (std::cin.fail()) {
      return 0;
    }
    peg_trees::handle_line(line_buffer);
  }
}
