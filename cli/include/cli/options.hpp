#pragma once

#include <cstddef>
#include <string_view>

namespace peg_trees::cli {

// The forms in which a program writes a tree: the bracketed text, graphviz's DOT or JSON.
enum class output_format { text, dot, json };

// The value of --format ("text", "dot" or "json"); false, with `format` unchanged, for any other.
bool parse_format(std::string_view value, output_format& format);

// The value of a byte-count option (--max-input, --max-memory): a decimal count from 1 up that
// fits a std::size_t; false, with `size` unspecified, otherwise.
bool parse_size(std::string_view value, std::size_t& size);

}  // namespace peg_trees::cli
