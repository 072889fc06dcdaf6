// For arbitrary bytes: the JSON recognizer and both tree builders must agree, every tree must be
// well formed, the error locator must agree with them, and disposing of a tree must return
// every node. A violated property aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_checks.hpp"
#include "json.hpp"
#include "json_rule_ids.hpp"

namespace {

namespace json = peg_trees::json;

using peg_trees::fuzz::count_children;
using peg_trees::fuzz::dispose_and_check;
using peg_trees::fuzz::require;

// Checks one subtree and appends the text of its scalars, in order, to `scalars`.
void check_node(const peg::tree_node& node, bool syntax_tree, std::string& scalars) {
  require(node.begin <= node.end, "span is ordered");
  if (json::is_scalar(node.id)) {
    require(node.child == nullptr, "scalars are leaves");
    require(node.begin < node.end, "scalars are not empty");
    const char first = *node.begin;
    const char last = node.end[-1];
    switch (node.id) {
      case json::key_id:
      case json::string_id:
        require(first == '"' && last == '"' && node.end - node.begin >= 2, "strings are quoted");
        break;
      case json::number_id:
        require(first == '-' || (first >= '0' && first <= '9'), "numbers begin with a digit");
        require(last >= '0' && last <= '9', "numbers end with a digit");
        break;
      default:
        require(first == "tfn"[node.id - json::true_id], "literal matches its kind");
        break;
    }
    scalars.append(node.begin, node.end);
    scalars += ' ';
    return;
  }
  require(node.id == json::object_id || node.id == json::array_id || node.id == json::member_id,
          "inner node kind");
  const int children = count_children(node);
  if (node.id == json::member_id) {
    require(children == 2 && node.child->id == json::key_id && node.child->next->id != json::key_id,
            "a member is a key and a value");
  } else {
    require(*node.begin == (node.id == json::object_id ? '{' : '['), "container opens");
    require(node.end[-1] == (node.id == json::object_id ? '}' : ']'), "container closes");
    if (syntax_tree) {
      require(children != 1, "syntax tree folds containers of one element");
    }
    for (const peg::tree_node* child = node.child; child != nullptr; child = child->next) {
      if (node.id == json::object_id) {
        require(child->id == json::member_id, "objects hold members");
      } else {
        // A member in an array is an object of one member, folded in the syntax tree.
        require(child->id != json::key_id && (syntax_tree || child->id != json::member_id),
                "arrays hold values");
      }
    }
  }
  const char* previous_end = node.begin;
  for (const peg::tree_node* child = node.child; child != nullptr; child = child->next) {
    require(previous_end <= child->begin && child->end <= node.end,
            "children nested and in text order");
    previous_end = child->end;
    check_node(*child, syntax_tree, scalars);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool valid = json::recognize(text.c_str(), size);

  const json::stop_point stop = json::locate_stop(text.c_str(), size);
  if (valid) {
    require(stop.offset == size && !stop.too_deep, "a valid text is read to its end");
  } else {
    require(stop.offset <= size, "stop offset within the text");
    require(!stop.too_deep || text[stop.offset] == '[' || text[stop.offset] == '{',
            "too deep where an array or object opens");
  }

  std::string scalars[2];
  for (const bool syntax_tree : {false, true}) {
    json::tree_context context;
    const bool built = syntax_tree ? json::build_syntax_tree(text.c_str(), size, context)
                                   : json::build_parse_tree(text.c_str(), size, context);
    require(built == valid, "builder accepts exactly when the recognizer does");
    require(*peg::detail::tree_access::tail(context) == nullptr,
            "insertion point is an empty link");
    if (built) {
      require(context.root() != nullptr && context.root()->next == nullptr, "one tree");
      check_node(*context.root(), syntax_tree, scalars[syntax_tree ? 1 : 0]);
    } else {
      require(context.root() == nullptr, "a rejected text leaves no tree");
      require(context.allocated_count() == context.free_count(), "all nodes free");
    }
    dispose_and_check(context);
  }
  require(scalars[0] == scalars[1], "both trees hold the same scalars");
  return 0;
}
