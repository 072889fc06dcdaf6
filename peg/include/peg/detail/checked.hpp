#pragma once

#include <concepts>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "peg/config.hpp"
#include "peg/cursor.hpp"
#include "peg/depth.hpp"
#include "peg/inlining.hpp"
#include "peg/matcher.hpp"
#include "peg/tree_context.hpp"

namespace peg::detail {

// The text offset of `at` in a report: known in a context that counts depth, once peg::parse has
// begun.
template <class Context>
void report_offset(const Context& context, cursor at) noexcept {
  cursor begin = nullptr;
  if constexpr (counts_depth<Context>) {
    begin = depth_access::text_begin(context);
  }
  if (begin != nullptr) {
    std::fprintf(stderr, "  text offset: %td\n", at - begin);
  } else {
    std::fprintf(stderr, "  text offset: unknown (enter the grammar through peg::parse)\n");
  }
}

[[noreturn]] inline void end_report(const char* advice) noexcept {
  std::fprintf(stderr, "  %s\n", advice);
  std::fflush(stderr);
  std::abort();
}

inline void report_matcher(const char* label, std::string_view matcher) noexcept {
  std::fprintf(stderr, "  %s: %.*s\n", label, static_cast<int>(matcher.size()), matcher.data());
}

template <class Context>
[[noreturn]] void report_leftover_nodes(const char* role, std::string_view matcher,
                                        const Context& context, cursor at) noexcept {
  std::fprintf(stderr, "peg: a failed %s left nodes in the tree\n", role);
  report_matcher("matcher", matcher);
  report_offset(context, at);
  end_report(
      "the nodes of a failed attempt must be removed before the grammar goes on: a matcher of "
      "one's own that links nodes must say so in its declaration (a combinator over rules with "
      "nodes, or a terminal with `static constexpr bool links_nodes = true`)");
}

template <class E, class Context>
[[noreturn]] PEG_NEVER_INLINE void leftover_nodes(const char* role, const Context& context,
                                                  cursor at) noexcept {
  report_leftover_nodes(role, type_name<E>(), context, at);
}

// An iteration of a repetition matched without moving the cursor, through a recursion point or a
// terminal of one's own whose emptiness the compiler cannot decide: the repetition would never
// end.
template <class E, class Context>
[[noreturn]] PEG_NEVER_INLINE void empty_iteration(const Context& context, cursor at) noexcept {
  std::fprintf(stderr, "peg: an iteration of a repetition matched the empty text\n");
  report_matcher("matcher", type_name<E>());
  report_offset(context, at);
  end_report(
      "the repetition would never end: its operand must consume text whenever it matches (make "
      "the empty case a peg::opt around the repetition instead)");
}

// The chain of peg::outlined calls open on this thread, innermost first, in the checked build:
// a call that finds the same rule open at the same offset is left recursion, which would recurse
// until the stack or the depth limit runs out.
struct recursion_frame {
  using name_function = std::string_view (*)() noexcept;

  template <class Context>
  recursion_frame(name_function rule_name, cursor position, const Context& context) noexcept
      : name(rule_name), at(position), outer(innermost) {
    for (const recursion_frame* frame = outer; frame != nullptr && frame->at == at;
         frame = frame->outer) {
      if (frame->name == name) {
        left_recursion(context);
      }
    }
    innermost = this;
  }
  recursion_frame(const recursion_frame&) = delete;
  recursion_frame& operator=(const recursion_frame&) = delete;
  recursion_frame(recursion_frame&&) = delete;
  recursion_frame& operator=(recursion_frame&&) = delete;
  ~recursion_frame() { innermost = outer; }

  name_function name;
  cursor at;
  const recursion_frame* outer;
  static inline thread_local const recursion_frame* innermost = nullptr;

 private:
  template <class Context>
  [[noreturn]] PEG_NEVER_INLINE void left_recursion(const Context& context) const noexcept {
    std::fprintf(stderr, "peg: left recursion: a rule was entered again at the same offset\n");
    report_matcher("rule", name());
    report_offset(context, at);
    end_report(
        "the rule would call itself forever: write `list <- list \",\" item / item` as `list <- "
        "item (\",\" item)*`, a peg::seq with a peg::star");
  }
};

// Runs E where the checked build verifies that a failure left the tree as it found it: an
// operand that the combinators' properties say cannot leave nodes behind. Only a matcher of
// one's own that links nodes without saying so can; the checked build aborts with a report
// then. Otherwise this is E::match itself. `role` names the attempt in the report.
template <class E, class Context>
PEG_ALWAYS_INLINE inline bool checked_match(cursor& at, Context& context,
                                            [[maybe_unused]] const char* role) {
#if PEG_CHECKED
  if constexpr (tree_building<Context>) {
    link_of<node_type_of<Context>>* const mark = tree_access::tail(context);
    if (peg::match<E>(at, context)) {
      return true;
    }
    if (tree_access::tail(context) != mark || *mark != nullptr) {
      leftover_nodes<E>(role, context, at);
    }
    return false;
  }
#endif
  return peg::match<E>(at, context);
}

}  // namespace peg::detail
