#pragma once

#include <concepts>

#include "peg/checked.hpp"
#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/tree_context.hpp"

namespace peg {

// Runs an entry rule of a grammar on the text at the cursor: Rule::match, plus, in the checked
// build with a tree context, the entry checks. There the context learns where the text begins,
// for the offsets in reports, and a rule that fails with nodes left in the tree, which a caller
// would then read from `root`, aborts with a report. A rule whose failure the scopes do not clean
// up is one whose top level is not a rule with a node, such as a sequence of a node rule and a
// test after it.
//
// The rule runs on a local copy of the cursor, written back once when it returns. The caller's
// cursor arrives by reference, and since the nodes that a builder stores hold positions of the
// same type, the compiler must assume that any such store may change it and would keep it in
// memory; a local whose address never escapes stays in a register.
template <class Rule, class Context>
PEG_ALWAYS_INLINE inline bool parse(cursor& at, Context& context) {
#if PEG_CHECKED
  if constexpr (std::derived_from<Context, tree_context>) {
    const bool outermost = context.checked_text == nullptr;
    if (outermost) {
      context.checked_text = at;
    }
    const bool matched = detail::attempt<Rule>(at, context, "entry rule");
    if (outermost) {
      context.checked_text = nullptr;
    }
    return matched;
  }
#endif
  cursor local = at;
  const bool matched = Rule::match(local, context);
  at = local;
  return matched;
}

}  // namespace peg
