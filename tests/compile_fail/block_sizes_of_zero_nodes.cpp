// expect: peg: block sizes need 1 <= first <= largest <= max_nodes
// A first block of no nodes would have the pool write its first node past the block.
#include "peg/peg_tree.hpp"

int main() {
  peg::tree_context context(peg::node_pool::block_sizes{0});
  return context.root() == nullptr ? 0 : 1;
}
