#include "cli/input.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace peg_trees::cli {

input read_input(std::FILE* file, std::size_t max_input,
                 const std::function<bool(std::string_view chunk)>& rejects) {
  input result;
  struct stat status {};
  bool reserved = false;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    result.text.reserve(std::min(static_cast<std::size_t>(status.st_size), max_input) + 1);
    reserved = true;
  }
  constexpr std::size_t chunk = std::size_t{1} << 20;
  for (;;) {
    const std::size_t size = result.text.size();
    // Room for the chunk, and never more than one byte past the limit. The text never holds
    // more than the limit here, so the room left is exact; one more byte is added only when it
    // is below a chunk, so no limit up to SIZE_MAX wraps.
    const std::size_t room = max_input - size;
    std::size_t wanted = room < chunk ? room + 1 : chunk;
    // Within the reserved storage while it lasts: its last byte is the probe for the end.
    const std::size_t spare = result.text.capacity() - size;
    if (reserved && spare > 0 && spare < wanted) {
      wanted = spare;
    }
    result.text.resize(size + wanted);
    const std::size_t got = std::fread(result.text.data() + size, 1, wanted, file);
    result.text.resize(size + got);
    if (got == 0) {
      break;
    }
    const std::string_view read(result.text.data() + size, got);
    if (read.find('\0') != std::string_view::npos || (rejects && rejects(read))) {
      result.end = input::ending::rejected;
      return result;
    }
    if (result.text.size() > max_input) {
      result.end = input::ending::too_large;
      return result;
    }
  }
  if (std::ferror(file) != 0) {
    result.end = input::ending::read_error;
    result.error = errno;
  }
  return result;
}

}  // namespace peg_trees::cli
