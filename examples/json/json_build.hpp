#pragma once

#include <cstddef>

#include "json_grammar.hpp"
#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/parse.hpp"

namespace peg_trees::json::detail {

// One build of the grammar under the policy Build, for json.cpp's builders and their traced
// variants: the whole text must match, and a match that ends at a NUL inside the text is undone.
// Inlined into each builder, which is nothing else.
template <class Build, class Context>
PEG_ALWAYS_INLINE inline bool build(const char* text, std::size_t length, Context& context) {
  context.text_end = text + length;
  peg::cursor at = text;
  if (!peg::parse<typename json_grammar<Build>::text>(at, context)) {
    return false;
  }
  if (at != text + length + 1) {  // the NUL that ended the match lies inside the text
    context.discard_from(&context.root);
    return false;
  }
  return true;
}

}  // namespace peg_trees::json::detail
