#include "frontend/tree_display.hpp"

#include <iostream>
#include <iterator>

#include "frontend/rule_names.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/tree_builders.hpp"
#include "peg/tree_context.hpp"
#include "render/layout.hpp"
#include "render/tree_printer.hpp"

namespace peg_trees {

// The console flushes at every line break, so that a large tree appears line by line.
const tree_printer global_tree_printer(std::cout, 50, std::begin(default_rule_names),
                                       std::end(default_rule_names), line_flush::every_line);

void show_tree(peg::tree_kind kind, const char* text) {
  const bool parse_tree = kind == peg::tree_kind::parse_tree;
  std::cout << (parse_tree ? "Parse " : "Syntax ") << "Tree of " << text << " :" << std::endl;

  // The context releases the tree on every way out, exceptions included.
  peg::tree_context context;
  peg::cursor at = text;
  const bool matched = parse_tree ? parse_tree_expr(at, context) : syntax_tree_expr(at, context);
  if (matched) {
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
  show_tree(peg::tree_kind::parse_tree, sample);
  show_tree(peg::tree_kind::syntax_tree, sample);
  std::cout << "it's your turn" << std::endl;
}

}  // namespace peg_trees
