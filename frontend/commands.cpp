#include "frontend/commands.hpp"

#include <iostream>
#include <string>

#include "frontend/tree_display.hpp"
#include "grammar/recognizer.hpp"
#include "grammar/tree_kinds.hpp"
#include "perf/benchmark.hpp"

namespace peg_trees {

namespace {

// The command loop's blanks: space, tab and carriage return. They differ from the grammar's
// spacing, which has line feed instead of tab.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

void skip_blanks(peg::cursor& at) {
  while (is_blank(*at)) {
    ++at;
  }
}

// The tree command whose letter is at the cursor, which then stands after it and its blanks; null
// when there is none.
const tree_command* tree_command_at(peg::cursor& at) {
  for (const tree_command& command : tree_commands) {
    if (match_option_letter(at, command.letter)) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace

void print_usage() {
  std::cout << "-s\tshow built in samples" << std::endl;
  std::cout << "-n <expression>\tExpects an expression using + - * integers (..)" << std::endl;
  std::cout << "-t\tbuild parse tree           (from expr entered with -n <expr>)" << std::endl;
  std::cout << "-a\tbuild abstract syntax tree (from expr entered with -n <expr>)" << std::endl;
  std::cout << "-p\tperformance test  (for expr entered with -n <expr>)" << std::endl;
  std::cout << std::endl;
  std::cout << std::endl;
  std::cout << "enter one of the options starting with either " << std::endl;
  std::cout << "-s -n -t -a or -p with parameters as explained above" << std::endl;
}

void print_welcome() {
  std::cout << "welcome to the samples of PARSE TREES & SYNTAX TREES" << std::endl;
  print_usage();
}

bool match_option_letter(peg::cursor& at, char letter) {
  if (*at != letter) {
    return false;
  }
  ++at;
  skip_blanks(at);
  return true;
}

bool set_expression(const char* text) {
  peg::cursor at = text;
  peg::no_tree context;
  if (recognize_expression(at, context)) {
    show_tree(tree_kind_named("syntax"), text);
    return true;
  }
  std::cout << "error in expression " << text << std::endl;
  std::cout << "only characters   0123456789 + - * ( )  allowed, no blanks please" << std::endl;
  return false;
}

void handle_line(const char* line) {
  // Created on the first line, whatever it holds; released by the exit handlers.
  static std::string stored_expression("2*(3+5)");

  peg::cursor at = line;
  skip_blanks(at);
  if (*at != '-') {
    std::cout << "your line must start with a '-' followed by 's', 'n', 't', 'a' or 'p'"
              << std::endl;
    print_usage();
    return;
  }
  ++at;
  if (*at == 's') {
    show_samples();
  } else if (*at == 'n') {
    ++at;
    skip_blanks(at);
    if (set_expression(at)) {
      stored_expression = at;
    }
  } else if (const tree_command* const command = tree_command_at(at)) {
    show_tree(tree_kind_named(command->kind), stored_expression.c_str());
  } else if (match_option_letter(at, 'p')) {
    run_benchmark(stored_expression);
  } else {
    std::cout << line << "\t: UNKNOWN OPTION" << std::endl;
    print_usage();
  }
}

}  // namespace peg_trees
