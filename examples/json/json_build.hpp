#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "json/json.hpp"
#include "json/json_grammar.hpp"
#include "peg/fatal_check.hpp"
#include "peg/inlining.hpp"
#include "peg/parse.hpp"
#include "peg/text_bound.hpp"
#include "peg/tree_shape.hpp"

namespace peg_trees::json::detail {

// One build of the grammar under the policy Build over the whole text, for json.cpp's builders
// and their traced variants. Inlined into the build of a row, which is nothing else.
template <class Build, class Context>
PEG_ALWAYS_INLINE inline bool build(const char* text, std::size_t length, Context& context) {
  return peg::parse<typename json_grammar<Build>::text>(peg::terminated_text(text, length),
                                                        context);
}

// The build of one row of tree_kinds, a function of its own, which every build of that row calls.
template <peg::shape_policy Shape, class Context>
bool build_row(const char* text, std::size_t length, Context& context) {
  return build<peg::build_tree<Shape>>(text, length, context);
}

template <class Context>
using builder = bool (*)(const char* text, std::size_t length, Context& context);

template <class Context, std::size_t... Row>
constexpr std::array<builder<Context>, sizeof...(Row)> builders_of_rows(
    std::index_sequence<Row...> /*rows*/) {
  return {{&build_row<tree_kinds[Row].shape, Context>...}};
}

// The build of `kind`, a row of tree_kinds.
template <class Context>
inline bool build_kind(const peg::tree_kind& kind, const char* text, std::size_t length,
                       Context& context) {
  static constexpr auto builders =
      builders_of_rows<Context>(std::make_index_sequence<std::size(tree_kinds)>{});
  std::size_t row = 0;
  while (row < builders.size() && &tree_kinds[row] != &kind) {
    ++row;
  }
  PEG_FATAL_CHECK(row < builders.size());
  return builders[row](text, length, context);
}

}  // namespace peg_trees::json::detail
