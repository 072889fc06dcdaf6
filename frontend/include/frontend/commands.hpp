#pragma once

#include "peg/cursor.hpp"

namespace peg_trees {

// The longest line the command loop handles, and the buffer that holds it with its NUL.
inline constexpr int max_line_length = 1047;
inline constexpr int line_buffer_size = max_line_length + 1;

// The commands that print a tree of the current expression: the letter after the '-', and the
// name of the tree's kind in the expression grammar's table (grammar/tree_kinds.hpp).
struct tree_command {
  char letter;
  const char* kind;
};
inline constexpr tree_command tree_commands[] = {{'t', "parse"}, {'a', "syntax"}};

// Handles one NUL-terminated command line: "-s", "-n <expression>", "-t", "-a" or "-p", after
// any blanks (space, tab, carriage return). Anything else gets a message and the usage text.
void handle_line(const char* line);

void print_usage();

// The start-up text: the welcome line, then the usage text.
void print_welcome();

// Validates `text` as one whole expression; on success shows its syntax tree and returns true,
// on failure writes the two error lines and returns false. It does not store the text.
bool set_expression(const char* text);

// Matches `letter` at the cursor and the blanks after it; nothing behind them is examined.
bool match_option_letter(peg::cursor& at, char letter);

}  // namespace peg_trees
