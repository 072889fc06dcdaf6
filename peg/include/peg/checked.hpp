#pragma once

#include <concepts>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "peg/config.hpp"
#include "peg/cursor.hpp"
#include "peg/inlining.hpp"
#include "peg/tree_context.hpp"

namespace peg::detail {

// The name of a type as the compiler spells it, e.g. "peg::seq<peg::one<'a'>, ...>".
template <class T>
constexpr std::string_view type_name() noexcept {
#if defined(__GNUC__) || defined(__clang__)
  const std::string_view function = __PRETTY_FUNCTION__;
  const std::size_t start = function.find("T = ") + 4;
  std::size_t end = function.find(';', start);
  if (end == std::string_view::npos) {
    end = function.rfind(']');
  }
  return function.substr(start, end - start);
#else
  return "(unnamed type)";
#endif
}

[[noreturn]] inline void report_leftover_nodes(const char* role, std::string_view matcher,
                                               const tree_context& context, cursor at) noexcept {
  std::fprintf(stderr, "peg: a failed %s left nodes in the tree\n", role);
  std::fprintf(stderr, "  matcher: %.*s\n", static_cast<int>(matcher.size()), matcher.data());
#if PEG_CHECKED
  if (context.checked_text != nullptr) {
    std::fprintf(stderr, "  text offset: %td\n", at - context.checked_text);
  } else {
    std::fprintf(stderr, "  text offset: unknown (enter the grammar through peg::parse)\n");
  }
#else
  static_cast<void>(context);
  static_cast<void>(at);
#endif
  std::fprintf(stderr,
               "  the nodes of a failed attempt must be removed before the grammar goes on: wrap "
               "the attempt in the build policy's step, or make it a rule with a node\n");
  std::fflush(stderr);
  std::abort();
}

template <class E>
[[noreturn]] PEG_NEVER_INLINE void leftover_nodes(const char* role, const tree_context& context,
                                                  cursor at) noexcept {
  report_leftover_nodes(role, type_name<E>(), context, at);
}

// Runs E where a failure is absorbed rather than passed to the caller, so a failure must leave
// the tree as it found it. The checked build aborts with a report when it does not; otherwise
// this is E::match itself. `role` names the attempt in the report.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool attempt(cursor& at, Context& context,
                                      [[maybe_unused]] const char* role) {
#if PEG_CHECKED
  if constexpr (std::derived_from<Context, tree_context>) {
    tree_node** const mark = context.tail;
    if (E::match(at, context)) {
      return true;
    }
    if (context.tail != mark || *mark != nullptr) {
      leftover_nodes<E>(role, context, at);
    }
    return false;
  }
#endif
  return E::match(at, context);
}

}  // namespace peg::detail
