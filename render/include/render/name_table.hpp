#pragma once

#include <map>

#include "peg/tree_node.hpp"
#include "render/rule_name.hpp"

namespace peg_trees {

// A grammar's node names by rule id, taken from its table of rule_name_entry; the first entry
// for an id wins. The names are not copied.
class name_table {
 public:
  name_table(const rule_name_entry* first, const rule_name_entry* last);

  // The name of `id`, or null when the table has none.
  [[nodiscard]] const char* find(peg::rule_id id) const;

 private:
  std::map<peg::rule_id, const char*> names_;
};

}  // namespace peg_trees
