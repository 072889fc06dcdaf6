#include "frontend/tree_display.hpp"

#include <iostream>
#include <iterator>

#include "frontend/rule_names.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/tree_kinds.hpp"
#include "peg/tree_context.hpp"
#include "render/layout.hpp"
#include "render/tree_printer.hpp"

namespace peg_trees {

// The console flushes at every line break, so that a large tree appears line by line.
const tree_printer global_tree_printer(std::cout, 50, std::begin(default_rule_names),
                                       std::end(default_rule_names), line_flush::every_line);

void show_tree(const peg::tree_kind& kind, const char* text) {
  std::cout << kind.title << " Tree of " << text << " :" << std::endl;

  // The context releases the tree on every way out, exceptions included.
  peg::tree_context context;
  peg::cursor at = text;
  if (builder_of(kind).expr(at, context)) {
    std::cout << "    ";
    int indent = 4;
    print_tree(*context.root(), global_tree_printer, indent, 0);
    std::cout << std::endl;
  } else {
    std::cout << "parse error" << std::endl;
  }
}

void show_samples() {
  static constexpr const char* sample = "2*(3+5)";
  show_tree(tree_kind_named("parse"), sample);
  show_tree(tree_kind_named("syntax"), sample);
  std::cout << "it's your turn" << std::endl;
}

}  // namespace peg_trees
