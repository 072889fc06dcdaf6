#pragma once

#include <cstddef>

#include "json_grammar.hpp"
#include "peg/inlining.hpp"
#include "peg/parse.hpp"
#include "peg/text_bound.hpp"

namespace peg_trees::json::detail {

// One build of the grammar under the policy Build over the whole text, for json.cpp's builders
// and their traced variants. Inlined into each builder, which is nothing else.
template <class Build, class Context>
PEG_ALWAYS_INLINE inline bool build(const char* text, std::size_t length, Context& context) {
  return peg::parse<typename json_grammar<Build>::text>(peg::terminated_text(text, length),
                                                        context);
}

}  // namespace peg_trees::json::detail
