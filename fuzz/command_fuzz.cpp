// Runs the command loop in-process on arbitrary bytes as standard input and checks how the
// session ends: with status 0 and nothing on standard error once the input is used up, or, at
// the first line longer than the loop accepts, with a failure status and the one line that says
// so, having read nothing behind the 1047 characters it stored. Standard output is formatted as
// usual and then discarded. The benchmark command costs tens of milliseconds under the
// sanitizers, so it runs only for an input of a single line; in longer inputs its lines are
// dropped before the loop sees them. The stored expression it reads comes from earlier inputs,
// which the handler keeps.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "frontend/command_loop.hpp"
#include "frontend/commands.hpp"

namespace {

// Accepts and drops everything, so that all output code still runs.
class discarding_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

std::stringbuf errors;

bool is_benchmark_command(const std::string& line) {
  const std::size_t lead = line.find_first_not_of(" \t\r");
  return lead != std::string::npos && line.compare(lead, 2, "-p") == 0;
}

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "command loop: %s\n", what);
    std::abort();
  }
}

constexpr std::size_t max_line = peg_trees::max_line_length;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static discarding_buffer discard;
  std::cout.rdbuf(&discard);
  std::cerr.rdbuf(&errors);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool single_line = input.find('\n') == std::string::npos || input.find('\n') + 1 == size;

  // The loop's input, and where the first over-long line of it starts (npos: none).
  std::string session;
  std::size_t long_line = std::string::npos;
  for (std::size_t start = 0; start < input.size();) {
    const std::size_t newline = input.find('\n', start);
    const std::size_t length = (newline == std::string::npos ? input.size() : newline) - start;
    if (length > max_line) {
      long_line = session.size();
      session.append(input, start);  // none of it is handled
      break;
    }
    const std::size_t end = newline == std::string::npos ? input.size() : newline + 1;
    const std::string line = input.substr(start, end - start);
    if (single_line || !is_benchmark_command(line)) {
      session += line;
    }
    start = end;
  }

  std::istringstream in(session);
  errors.str("");
  const int status = peg_trees::run_command_loop(in);
  const auto read =
      static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));

  if (long_line == std::string::npos) {
    check(status == 0, "the end of the input must give status 0");
    check(errors.str().empty(), "the end of the input must write nothing on standard error");
    check(read == session.size(), "the whole input must be read");
  } else {
    check(status == EXIT_FAILURE, "an over-long line must give a failure status");
    check(errors.str() == "peg_trees: input line longer than 1047 characters; stopping\n",
          "an over-long line must be reported on standard error");
    check(read == long_line + max_line, "reading must stop in the over-long line");
  }
  return 0;
}
