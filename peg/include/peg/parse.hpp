#pragma once

#include <concepts>
#include <stdexcept>
#include <string_view>

#include "peg/cursor.hpp"
#include "peg/depth.hpp"
#include "peg/detail/attempt.hpp"
#include "peg/fatal_check.hpp"
#include "peg/inlining.hpp"
#include "peg/memory_budget.hpp"
#include "peg/step_budget.hpp"
#include "peg/text_bound.hpp"
#include "peg/tree_context.hpp"

namespace peg {

namespace detail {

// Opens a context's counts (depth, steps) for one parse and closes them again, also when an
// exception passes through the parse.
template <class Context>
class count_session {
 public:
  count_session(Context& context, cursor at) noexcept : context_(context) {
    if constexpr (counts_depth<Context>) {
      depth_outermost_ = depth_access::open(context, at);
    }
    if constexpr (counts_steps<Context>) {
      steps_outermost_ = step_access::open(context, at);
    }
  }
  count_session(const count_session&) = delete;
  count_session& operator=(const count_session&) = delete;
  count_session(count_session&&) = delete;
  count_session& operator=(count_session&&) = delete;
  ~count_session() {
    if constexpr (counts_depth<Context>) {
      if (depth_outermost_) {
        depth_access::close(context_);
      }
    }
    if constexpr (counts_steps<Context>) {
      if (steps_outermost_) {
        step_access::close(context_);
      }
    }
  }

 private:
  Context& context_;
  bool depth_outermost_ = false;
  bool steps_outermost_ = false;
};

// Whether the parse reached the context's depth limit or spent its step budget.
template <class Context>
[[nodiscard]] bool count_exceeded(const Context& context) noexcept {
  bool exceeded = false;
  if constexpr (counts_depth<Context>) {
    exceeded = context.depth_exceeded();
  }
  if constexpr (counts_steps<Context>) {
    exceeded = exceeded || context.steps_exceeded();
  }
  return exceeded;
}

template <class Rule, class Context>
PEG_ALWAYS_INLINE inline bool parse_counted(cursor& at, Context& context) {
  const count_session<Context> session(context, at);
  cursor local = at;
  if constexpr (tree_building<Context>) {
    node_type_of<Context>** const entry = tree_access::tail(context);
    byte_budget& memory = tree_access::pool(context).budget();
    memory.clear_exceeded();
    bool matched = false;
    try {
      matched = attempt<Rule>(local, context, "entry rule");
    } catch (const memory_limit_reached&) {
      // The scopes the exception passed through have released their nodes; what the rule had
      // kept before goes too. The trace is left short of those releases, since recording them
      // would need the memory that ran out.
      tree_access::discard_from(context, entry);
      return false;
    }
    if (!matched) {
      return false;
    }
    if (count_exceeded(context) || memory.exceeded()) {
      if constexpr (requires { Context::observer::released(context, entry); }) {
        Context::observer::released(context, entry);
      }
      tree_access::discard_from(context, entry);
      return false;
    }
  } else {
    if (!attempt<Rule>(local, context, "entry rule") || count_exceeded(context)) {
      return false;
    }
  }
  at = local;
  return true;
}

}  // namespace detail

// Runs an entry rule of a grammar on the text at the cursor. On failure the cursor is unchanged
// and whatever the rule linked is removed again, so a tree context is as it was (a new context's
// tree is empty). In a context that counts depth or steps (every tree context does both), the
// counts start afresh and a parse that reached the context's depth limit or spent its step
// budget fails, with the context saying so and where; there, the checked build's reports also
// give text offsets. In a tree context a parse whose tree would pass the context's memory limit
// fails too, with memory_exceeded() true.
//
// The rule runs on a local copy of the cursor, written back once when it returns. The caller's
// cursor arrives by reference, and since the nodes that a builder stores hold positions of the
// same type, the compiler must assume that any such store may change it and would keep it in
// memory; a local whose address never escapes stays in a register.
template <class Rule, class Context>
PEG_ALWAYS_INLINE inline bool parse(cursor& at, Context& context) {
  if constexpr (counts_depth<Context> || counts_steps<Context>) {
    return detail::parse_counted<Rule>(at, context);
  } else {
    cursor local = at;
    const bool matched = detail::attempt<Rule>(local, context, "entry rule");
    at = local;
    return matched;
  }
}

// Runs an entry rule over the whole of `text`, as above: end_of_text matches at the end of the
// view and nowhere else, so a NUL inside it is an ordinary byte, which no terminal matches unless
// the grammar says so. The byte after the view must be a NUL (as for std::string and string
// literals): terminals test the byte under the cursor before they know it is the end. The
// context must know text ends (peg::text_bound; every tree context does). On success `end`, when
// given, is where the match ended. A context of compact nodes, whose spans are at most
// compact_node::max_length bytes, refuses a longer text with std::length_error before it reads
// any of it.
template <class Rule, class Context>
PEG_ALWAYS_INLINE inline bool parse(std::string_view text, Context& context,
                                    cursor* end = nullptr) {
  static_assert(knows_text_end<Context>,
                "peg::parse over a std::string_view needs a context derived from peg::text_bound, "
                "which carries the text's end; every tree context is one");
  if constexpr (knows_text_end<Context>) {
    if constexpr (tree_building<Context>) {
      if (text.size() > max_span<node_type_of<Context>>) {
        throw std::length_error("peg::parse: the text is longer than a compact node can span");
      }
    }
    PEG_FATAL_CHECK(text.data()[text.size()] == '\0');
    text_bound& bound = context;
    const cursor outer_end = bound.text_end;
    bound.text_end = text.data() + text.size();
    cursor at = text.data();
    const bool matched = parse<Rule>(at, context);
    bound.text_end = outer_end;
    if (matched && end != nullptr) {
      *end = at;
    }
    return matched;
  } else {
    return false;
  }
}

}  // namespace peg
