/*
 * Loads the table into a map keyed by rule id.
 */
#include "render/name_table.hpp"

namespace peg_trees {

name_table::name_table(const rule_name_entry* first, const rule_name_entry* last) {
  for (const rule_name_entry* entry = first; entry != last; ++entry) {
    // insert leaves an existing key untouched, so a repeated id keeps its first name.
    names_.insert({entry->rule_id, entry->name});
  }
}

const char* name_table::find(peg::rule_id id) const {
  const auto found = names_.find(id);
  return found == names_.end() ? nullptr : found->second;
}

}  // namespace peg_trees
