#pragma once

#include "json/json_rule_ids.hpp"
#include "render/rule_name.hpp"

namespace peg_trees::json {

// The names under which the programs that show JSON trees (json_tree, the playground) name the
// node kinds. The grammar's library itself names nothing: a table of names belongs to the
// renderer's users.
inline constexpr rule_name_entry rule_names[] = {
    {object_id, "object"}, {array_id, "array"},   {member_id, "member"},
    {key_id, "key"},       {string_id, "string"}, {number_id, "number"},
    {true_id, "true"},     {false_id, "false"},   {null_id, "null"},
};

}  // namespace peg_trees::json
