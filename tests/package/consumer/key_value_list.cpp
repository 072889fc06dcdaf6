// A grammar of its own against the runtime's chief header alone:
//
//   list  <- pair ("," pair)* end
//   pair  <- key "=" value
//   key   <- [a-z]+
//   value <- [0-9]+
//
// built once as a recognizer and once as a parse-tree builder; the program checks the trees and
// the cursor for a few texts, prints a tree with its own rule names through the package's
// renderer, and exits with status 1 on the first difference.

#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>

#include "peg/peg_tree.hpp"
#include "render/layout.hpp"
#include "render/tree_printer.hpp"

// The package's include path holds the runtime and the renderer alone, not the program that
// comes with them.
#if __has_include("grammar/expression_grammar.hpp") || __has_include("frontend/commands.hpp")
#error "the package's include path shows the program's headers"
#endif

namespace {

constexpr peg::rule_id list_id = 1;
constexpr peg::rule_id pair_id = 2;
constexpr peg::rule_id key_id = 3;
constexpr peg::rule_id value_id = 4;

constexpr peg_trees::rule_name_entry rule_names[] = {
    {list_id, "list"}, {pair_id, "pair"}, {key_id, "key"}, {value_id, "value"}};

template <class Build>
struct key_value_grammar {
  struct key : Build::template leaf<key_id, peg::range_run<'a', 'z'>> {};
  struct value : Build::template leaf<value_id, peg::range_run<'0', '9'>> {};
  struct pair : Build::template node<pair_id, peg::seq<key, peg::one<'='>, value>> {};
  struct list
      : Build::template node<list_id, peg::seq<pair, peg::star<peg::seq<peg::one<','>, pair>>>> {};
  // The whole text. The list may match and link its nodes before the end of the text is missed;
  // peg::parse then takes them back.
  struct text : peg::seq<list, peg::end_of_text> {};
};

// The tree as text: a node as its kind and children in parentheses, a leaf as its text.
std::string dump(const peg::tree_node* node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (!out.empty()) {
      out += ' ';
    }
    if (node->child == nullptr) {
      out.append(node->begin, node->end);
      continue;
    }
    out += node->id == list_id ? "list(" : "pair(";
    out += dump(node->child);
    out += ')';
  }
  return out;
}

// Counts the checks that did not hold and reports each.
struct checks {
  int failed = 0;

  void expect(bool holds, const char* what, const char* text) {
    if (!holds) {
      std::printf("FAILED: %s for \"%s\"\n", what, text);
      ++failed;
    }
  }
};

struct list_case {
  const char* text;
  bool matched;
  const char* tree;  // the parse tree of the whole text; empty when it does not match
};

const list_case list_cases[] = {
    {"a=1", true, "list(pair(a 1))"},
    {"width=80,height=24", true, "list(pair(width 80) pair(height 24))"},
    {"a=1,b=", false, ""},
    {"a=1,", false, ""},
    {"=1", false, ""},
    {"", false, ""},
};

// The printer's notation: a node as its name and its children in angle brackets, a leaf as its
// text in single quotes; a node wider than the line from its column breaks, a child a line.
struct print_case {
  int width;
  const char* tree;
};

const print_case print_cases[] = {
    {80, "list<pair<'width' '80'> pair<'height' '24'>>"},
    {20, "list<\n  pair<'width' '80'>\n  pair<'height' '24'>\n>"},
};

}  // namespace

int main() {
  checks check;
#ifdef EXPECTED_VERSION
  check.expect(std::strcmp(PEG_TREES_VERSION_STRING, EXPECTED_VERSION) == 0,
               "peg/version.hpp states the package's version", PEG_TREES_VERSION_STRING);
#endif

  for (const list_case& c : list_cases) {
    peg::no_tree nothing;
    peg::cursor at = c.text;
    check.expect(peg::parse<key_value_grammar<peg::recognize>::text>(at, nothing) == c.matched,
                 "the recognizer's verdict", c.text);

    peg::tree_context context;
    at = c.text;
    const bool matched = peg::parse<key_value_grammar<peg::build_parse_tree>::text>(at, context);
    check.expect(matched == c.matched, "the tree builder's verdict", c.text);
    // On success the cursor stands on the terminator, on failure where it started.
    check.expect(at == (matched ? c.text + std::strlen(c.text) : c.text), "the cursor", c.text);
    check.expect(dump(context.root()) == c.tree, "the parse tree", c.text);
    // A failed attempt leaves no node behind: every node is back on the pool's free list.
    if (!matched) {
      check.expect(context.allocated_count() == context.free_count(),
                   "every node returned to the pool", c.text);
    }
  }
  for (const print_case& c : print_cases) {
    const char* const text = "width=80,height=24";
    peg::tree_context context;
    peg::cursor at = text;
    peg::parse<key_value_grammar<peg::build_parse_tree>::text>(at, context);
    std::ostringstream out;
    const peg_trees::tree_printer printer(out, c.width, std::begin(rule_names),
                                          std::end(rule_names), peg_trees::line_flush::none);
    int indent = 0;
    if (context.root() != nullptr) {
      peg_trees::print_tree(*context.root(), printer, indent, 0);
    }
    check.expect(out.str() == c.tree, "the printed tree", out.str().c_str());
  }
  if (check.failed != 0) {
    return 1;
  }
  std::printf("key_value_list: all checks passed\n");
  return 0;
}
