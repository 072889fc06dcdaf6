#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "peg/tree_shape.hpp"

namespace peg_trees {

inline constexpr std::size_t benchmark_buffer_size = 100000;
using benchmark_buffer = std::array<char, benchmark_buffer_size>;

// Clears the buffer and fills it with copies of the expression, each followed by a blank, as many
// as fit whole: size / (length + 1). The last character is always NUL, so when the copies fill
// the buffer exactly the last copy loses its blank. Returns the number of copies. The command
// fills a benchmark_buffer; the benchmark suite fills larger buffers the same way.
std::size_t fill_benchmark_buffer(std::span<char> buffer, std::string_view expression);

// The -p command: fills a buffer with the expression and times the syntax-tree builder, the
// parse-tree builder and the recognizer reading it, one report line each.
void run_benchmark(std::string expression);

// One timed run of the list rule of a tree kind's builder over `text` (`kind` is a row of the
// expression grammar's tree_kinds). The tree is released after the report.
void time_tree_build(const peg::tree_kind& kind, const char* text, std::string success_label,
                     std::string failure_label);

// One timed run of the recognizer, called on one cursor until it stops matching.
void time_recognizer(const char* text, std::string success_label, std::string failure_label);

}  // namespace peg_trees
