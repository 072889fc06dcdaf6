#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace peg_trees::cli {

// What reading a program's input gave: the bytes read, and why reading stopped.
struct input {
  // whole: to the end; rejected: after a chunk that makes the text invalid whatever follows it;
  // too_large: one byte past the limit; read_error: the stream failed (`error` holds errno).
  enum class ending { whole, rejected, too_large, read_error };
  std::string text;
  ending end = ending::whole;
  int error = 0;
};

// Reads `file` in chunks until its end. Reading stops early after a chunk with a NUL byte, which
// no grammar of these programs matches, or one that `rejects` refuses (it is given each chunk in
// turn); what was read then decides the verdict and the stop point as the whole input would,
// since both lie at or before that chunk. More than `max_input` bytes are never read: one byte
// beyond the limit ends the reading, and no limit up to SIZE_MAX overflows. A regular file is
// read into storage of its size (and the terminating NUL) reserved at once, the probe for its
// end included, so that reading it costs its size once.
input read_input(std::FILE* file, std::size_t max_input,
                 const std::function<bool(std::string_view chunk)>& rejects = {});

}  // namespace peg_trees::cli
