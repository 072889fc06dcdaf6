// Feeds arbitrary bytes to the command handler as the command loop would: split into lines at
// newlines, each NUL-terminated; a line longer than the loop accepts ends the input, as it ends
// the program. Output is formatted as usual and then discarded. The benchmark command costs tens
// of milliseconds under the sanitizers, so it runs only for an input of a single line; the stored
// expression it reads comes from earlier inputs, which the handler keeps.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

#include "frontend/commands.hpp"

namespace {

// Accepts and drops everything, so that all output code still runs.
class discarding_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

bool is_benchmark_command(const std::string& line) {
  const std::size_t lead = line.find_first_not_of(" \t\r");
  return lead != std::string::npos && line.compare(lead, 2, "-p") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static discarding_buffer discard;
  std::cout.rdbuf(&discard);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool single_line = input.find('\n') == std::string::npos || input.find('\n') + 1 == size;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) {
      end = input.size();
    }
    std::string line = input.substr(start, end - start);
    if (line.size() > static_cast<std::size_t>(peg_trees::max_line_length)) {
      return 0;  // the command loop ends at such a line
    }
    start = end + 1;
    if (is_benchmark_command(line) && !single_line) {
      continue;
    }
    peg_trees::handle_line(line.c_str());
  }
  return 0;
}
