#pragma once

#include "peg/tree_node.hpp"

namespace peg_trees {

// One entry of a table of node names: a program defines the table for the grammar whose trees
// it shows, and a printer or a writer built on the table names the nodes it shows.
struct rule_name_entry {
  peg::rule_id rule_id;
  const char* name;  // not copied: it must outlive every printer that refers to it
};

}  // namespace peg_trees
