#include "cli/options.hpp"

#include <charconv>
#include <system_error>

namespace peg_trees::cli {

bool parse_format(std::string_view value, output_format& format) {
  if (value == "text") {
    format = output_format::text;
  } else if (value == "dot") {
    format = output_format::dot;
  } else if (value == "json") {
    format = output_format::json;
  } else {
    return false;
  }
  return true;
}

bool parse_size(std::string_view value, std::size_t& size) {
  const char* const end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, size);
  return error == std::errc() && stop == end && size > 0;
}

}  // namespace peg_trees::cli
