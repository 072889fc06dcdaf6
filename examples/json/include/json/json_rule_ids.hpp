#pragma once

#include "peg/tree_node.hpp"

namespace peg_trees::json {

// The node kinds of the JSON grammar. Objects, arrays and members are inner nodes; the scalars
// (keys, strings, numbers and the three literals) are leaves spanning their text, a string or a
// key with its quotes.
inline constexpr peg::rule_id object_id = 0;
inline constexpr peg::rule_id array_id = 1;
inline constexpr peg::rule_id member_id = 2;
inline constexpr peg::rule_id key_id = 3;
inline constexpr peg::rule_id string_id = 4;
inline constexpr peg::rule_id number_id = 5;
inline constexpr peg::rule_id true_id = 6;
inline constexpr peg::rule_id false_id = 7;
inline constexpr peg::rule_id null_id = 8;

inline constexpr bool is_scalar(peg::rule_id id) noexcept {
  return key_id <= id && id <= null_id;
}

}  // namespace peg_trees::json
