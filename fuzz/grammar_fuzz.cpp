// For arbitrary text: the recognizer and both tree builders must agree, every tree must be well
// formed, and disposing of a tree must return every node. A violated property aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_checks.hpp"
#include "grammar/recognizer.hpp"
#include "grammar/rule_ids.hpp"
#include "grammar/tree_builders.hpp"
#include "peg/chars.hpp"
#include "peg/tree_context.hpp"

namespace {

using peg_trees::atom_id;
using peg_trees::expr_id;
using peg_trees::int_id;
using peg_trees::mexpr_id;
using peg_trees::operator_id;

using peg_trees::fuzz::count_children;
using peg_trees::fuzz::dispose_and_check;
using peg_trees::fuzz::require;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_operator(char c) {
  return c == '+' || c == '-' || c == '*';
}

// Checks one subtree and appends its leaf texts to `leaves`.
void check_node(const peg::tree_node& node, bool syntax_tree, std::string& leaves) {
  // An empty span passes here; the leaf branch rules it out for integers, and operators must span
  // exactly one character.
  require(node.begin <= node.end, "span is ordered");
  if (node.child == nullptr) {
    require(node.id == int_id || node.id == operator_id, "only int and operator nodes are leaves");
    if (node.id == operator_id) {
      require(node.end - node.begin == 1 && is_operator(*node.begin),
              "operator leaf is one operator");
    } else {
      require(node.begin < node.end, "int leaf is not empty");
      for (const char* c = node.begin; c != node.end; ++c) {
        require(is_digit(*c), "int leaf holds digits only");
      }
    }
    // Children are visited in text order, so plain appending rebuilds the text from left to right:
    // the tree of "2*(3+5)" yields "2*3+5".
    leaves.append(node.begin, node.end);
    return;
  }
  require(node.id == expr_id || node.id == mexpr_id || node.id == atom_id, "inner node kind");
  const int children = count_children(node);
  if (syntax_tree) {
    require(node.id != atom_id, "syntax tree holds no atom");
    // The smallest inner node is an operand, an operator and an operand, as for "2+3". A level
    // that holds a single operand must have been folded into that operand.
    require(children >= 3, "syntax tree inner nodes have at least three children");
  } else if (node.id == atom_id) {
    require(children == 1, "parse tree atom has one child");
  }
  // Starting at the parent's begin makes the first comparison also check that the first child does
  // not start before its parent. Gaps between children are allowed, because parentheses have no
  // node of their own.
  const char* previous_end = node.begin;
  for (const peg::tree_node* child = node.child; child != nullptr; child = child->next) {
    require(previous_end <= child->begin && child->end <= node.end,
            "children nested and in text order");
    previous_end = child->end;
    check_node(*child, syntax_tree, leaves);
  }
}

// The digits and operators of a matched stretch: the text without its parentheses.
std::string without_parentheses(const char* begin, const char* end) {
  std::string kept;
  for (const char* c = begin; c != end; ++c) {
    if (*c != '(' && *c != ')') {
      kept += *c;
    }
  }
  return kept;
}

// The recognizer counts no depth, so it may accept a text that a builder, which does, must
// refuse: any expression nesting past the limit fails the whole build cleanly. True, after checking
// that and disposing the tree, when the build went past the limit.
bool failed_past_depth_limit(peg::tree_context& context, bool matched, peg::cursor at,
                             const char* text) {
  if (!context.depth_exceeded()) {
    return false;
  }
  // This has to be settled before the caller compares results, since the recognizer may have
  // accepted the same text. The cursor must be back at the start, as after any other failed match.
  require(!matched && at == text && context.root() == nullptr,
          "a build past the depth limit fails and leaves nothing behind");
  require(context.allocated_count() == context.free_count(), "all nodes free");
  dispose_and_check(context);
  return true;
}

// Runs both recognizers once as the reference, then holds each builder to their answers. For
// "2+3)" the leading match succeeds and stops at the ")", so `leads` is true while `accepted` is
// false.
void check_expression_builders(const char* text) {
  peg::no_tree nothing;
  peg::cursor whole = text;
  const bool accepted = peg_trees::recognize_expression(whole, nothing);
  peg::cursor leading = text;
  const bool leads = peg_trees::recognize_expression_ws(leading, nothing);

  for (const bool syntax_tree : {false, true}) {
    // Each builder gets a fresh context, so the node counts checked below belong to one build
    // alone.
    peg::tree_context context;
    peg::cursor at = text;
    const bool matched = syntax_tree ? peg_trees::syntax_tree_expr(at, context)
                                     : peg_trees::parse_tree_expr(at, context);
    if (failed_past_depth_limit(context, matched, at, text)) {
      continue;
    }
    require(matched == leads, "builder matches exactly when the recognizer does");
    // Holds after success and failure alike: the tail is the link through which the next node
    // would be attached, so it must not already lead to one.
    require(*peg::detail::tree_access::tail(context) == nullptr,
            "insertion point is an empty link");
    if (matched) {
      require(context.root() != nullptr && context.root()->next == nullptr, "one tree");
      // The builder stops right behind the expression, the recognizer behind the spacing that
      // follows it. The spacing is skipped on a copy because `at` is still needed as the end of
      // the match.
      peg::cursor after = at;
      peg_trees::spacing::match(after, nothing);
      require(after == leading, "builder and recognizer stop at the same place");
      require(accepted == (*after == '\0'), "whole-text recognizer agrees with the builder");
      std::string leaves;
      check_node(*context.root(), syntax_tree, leaves);
      require(leaves == without_parentheses(text, at), "leaves reproduce the match");
      // The root may end earlier than the match: for "(3)" the syntax tree is just the integer
      // leaf, which ends before the ")".
      require(context.root()->end <= at, "root span within the match");
    } else {
      require(at == text && context.root() == nullptr, "failure leaves nothing behind");
      require(!accepted, "whole-text recognizer rejects");
      require(context.allocated_count() == context.free_count(), "all nodes free");
    }
    // Needed after a failed build too: its nodes sit in the pool's free list, which the drain must
    // empty.
    dispose_and_check(context);
  }
}

void check_list_builders(const char* text) {
  for (const bool syntax_tree : {false, true}) {
    peg::no_tree nothing;
    peg::cursor expected = text;
    int expressions = 0;
    // The loop ends because every match consumes at least one digit. "1 2+3" counts two
    // expressions, the first taking the blank behind it.
    while (peg_trees::recognize_expression_ws(expected, nothing)) {
      ++expressions;
    }
    peg::tree_context context;
    peg::cursor at = text;
    const bool matched = syntax_tree ? peg_trees::syntax_tree_list(at, context)
                                     : peg_trees::parse_tree_list(at, context);
    if (failed_past_depth_limit(context, matched, at, text)) {
      continue;
    }
    require(matched == (expressions > 0), "list matches when its first expression does");
    // With no expression at all, this requires the builder to leave its cursor where the failed
    // recognition left its own.
    require(at == expected, "list stops where repeated recognition stops");
    int trees = 0;
    const char* previous_end = text;
    for (const peg::tree_node* top = context.root(); top != nullptr; top = top->next) {
      ++trees;
      require(previous_end <= top->begin, "top-level trees in text order");
      previous_end = top->end;
      // Collected only because `check_node` needs a destination; the list's leaves are not
      // compared with the text.
      std::string leaves;
      check_node(*top, syntax_tree, leaves);
    }
    require(trees == expressions, "one tree per expression");
    dispose_and_check(context);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text ends at the first NUL, as a C string does.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The fuzzer's bytes carry no terminator, so the matchers run on the string's copy, which ends
  // in a NUL. Tree nodes point into this text, so it must outlive both checks.
  const char* const start = text.c_str();
  check_expression_builders(start);
  check_list_builders(start);
  return 0;
}
