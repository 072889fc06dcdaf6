#include <csignal>
#include <iostream>

#include "frontend/command_loop.hpp"

int main() {
  // Unsynchronised with C stdio, standard input reads through a file buffer of its own, whose
  // read errors put the stream into its bad state; through C stdio they would look like the end
  // of the input.
  std::ios::sync_with_stdio(false);
  // A write past the file size limit (ulimit -f) fails instead of ending the program by SIGXFSZ,
  // so that it is reported as any other failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  return peg_trees::run_command_loop(std::cin);
}
