#pragma once

#include "grammar/rule_ids.hpp"
#include "peg/cursor.hpp"
#include "peg/node_pool.hpp"
#include "peg/tree_node.hpp"

// The yardstick of the parse-tree rows: the expression grammar's parse tree built by hand, in
// plain recursive descent over a node_pool, with no matcher of the runtime. It builds the tree
// that peg_trees::parse_tree_list builds, node for node, and acquires and frees nodes in the same
// order (so the pool's counts agree too): each rule links its node on entry and, when it fails,
// releases it with everything below it; an operator and its operand that fail together are
// released together. It counts no recursion depth.
namespace peg_trees::bench {

class hand_parse_tree {
 public:
  hand_parse_tree() = default;
  hand_parse_tree(const hand_parse_tree&) = delete;
  hand_parse_tree& operator=(const hand_parse_tree&) = delete;
  hand_parse_tree(hand_parse_tree&&) = delete;
  hand_parse_tree& operator=(hand_parse_tree&&) = delete;
  ~hand_parse_tree() = default;

  // list <- expr spacing (expr spacing)*, as parse_tree_list: false when the first expression
  // fails, otherwise the cursor stands where the text no longer begins an expression.
  bool build_list(peg::cursor& at) {
    tree_node** tail = &root_;
    peg::cursor local = at;
    local = expr(local, tail);
    if (local == nullptr) {
      return false;
    }
    for (;;) {
      local = skip_spacing(local);
      const peg::cursor end = expr(local, tail);
      if (end == nullptr) {
        break;
      }
      local = end;
    }
    at = local;
    return true;
  }

  [[nodiscard]] const peg::tree_node* root() const noexcept { return root_; }
  [[nodiscard]] const peg::node_pool& pool() const noexcept { return pool_; }

 private:
  using tree_node = peg::tree_node;

  static bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

  static peg::cursor skip_spacing(peg::cursor at) noexcept {
    while (*at == ' ' || *at == '\r' || *at == '\n') {
      ++at;
    }
    return at;
  }

  // Links a node spanning [begin, end) at `link` and returns it.
  tree_node* link(tree_node** link, peg::rule_id id, peg::cursor begin, peg::cursor end) {
    tree_node* const node = pool_.acquire_node(id, begin, end);
    *link = node;
    return node;
  }

  // Releases what `link` holds and clears it.
  void discard(tree_node** link) noexcept {
    pool_.release_chain(*link);
    *link = nullptr;
  }

  // Each rule links its node at `tail` and, on success, returns the end of its match with `tail`
  // moved behind the node; on failure it returns null with the tree and `tail` as they were.

  // expr <- mexpr (("+" / "-") mexpr)*
  peg::cursor expr(peg::cursor at, tree_node**& tail) {
    tree_node* const node = link(tail, peg_trees::expr_id, at, at);
    tree_node** children = &node->child;
    at = mexpr(at, children);
    if (at == nullptr) {
      discard(tail);
      return nullptr;
    }
    while (*at == '+' || *at == '-') {
      tree_node** const mark = children;
      children = &link(children, peg_trees::operator_id, at, at + 1)->next;
      const peg::cursor end = mexpr(at + 1, children);
      if (end == nullptr) {
        discard(mark);
        break;
      }
      at = end;
    }
    node->end = at;
    tail = &node->next;
    return at;
  }

  // mexpr <- atom ("*" atom)*
  peg::cursor mexpr(peg::cursor at, tree_node**& tail) {
    tree_node* const node = link(tail, peg_trees::mexpr_id, at, at);
    tree_node** children = &node->child;
    at = atom(at, children);
    if (at == nullptr) {
      discard(tail);
      return nullptr;
    }
    while (*at == '*') {
      tree_node** const mark = children;
      children = &link(children, peg_trees::operator_id, at, at + 1)->next;
      const peg::cursor end = atom(at + 1, children);
      if (end == nullptr) {
        discard(mark);
        break;
      }
      at = end;
    }
    node->end = at;
    tail = &node->next;
    return at;
  }

  // atom <- int / "(" expr ")", int <- [0-9]+
  peg::cursor atom(peg::cursor at, tree_node**& tail) {
    tree_node* const node = link(tail, peg_trees::atom_id, at, at);
    tree_node** children = &node->child;
    const peg::cursor begin = at;
    if (is_digit(*at)) {
      do {
        ++at;
      } while (is_digit(*at));
      link(children, peg_trees::int_id, begin, at);
    } else if (*at == '(') {
      at = expr(at + 1, children);
      if (at == nullptr || *at != ')') {
        discard(tail);
        return nullptr;
      }
      ++at;
    } else {
      discard(tail);
      return nullptr;
    }
    node->end = at;
    tail = &node->next;
    return at;
  }

  peg::node_pool pool_;
  tree_node* root_ = nullptr;
};

}  // namespace peg_trees::bench
