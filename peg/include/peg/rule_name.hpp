#pragma once

#include "peg/tree_node.hpp"

namespace peg {

// One entry of a grammar's table of node names: a grammar defines its table beside its rule ids,
// and a printer built on the table names the nodes it prints.
struct rule_name_entry {
  peg::rule_id rule_id;
  const char* name;  // not copied: it must outlive every printer that refers to it
};

}  // namespace peg
