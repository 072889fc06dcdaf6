#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "peg/config.hpp"
#include "peg/cursor.hpp"
#include "peg/depth.hpp"
#include "peg/detail/attempt.hpp"
#include "peg/detail/checked.hpp"
#include "peg/inlining.hpp"
#include "peg/memory_budget.hpp"
#include "peg/step_budget.hpp"
#include "peg/text_bound.hpp"
#include "peg/tree_context.hpp"
#include "peg/tree_node.hpp"

namespace peg {

// The recognizer's context for a text it did not make: it knows where the text ends and counts
// recursion depth, so that a grammar recognizes any text, however deep it nests, without reading
// past it. No matcher writes it but the depth count.
struct recognizer_context : depth_limit, text_bound {};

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

  // Whether this is the outermost parse of a context that counts depth, not one that a grammar
  // runs inside another.
  [[nodiscard]] bool outermost() const noexcept { return depth_outermost_; }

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
    // A context that still holds the tree of an earlier parse gives it up first, so that the new
    // tree is at the root, with the counts and free list of a new context. A traced context
    // serves one build: its events have gone to their observer and cannot be taken back, so a
    // second build on it is refused, the tree left as it was.
    if (session.outermost() && context.root() != nullptr) {
      if constexpr (observing<Context>) {
        throw std::logic_error(
            "peg::parse: a traced tree context that holds the tree of an earlier parse: clear() "
            "it before it parses again, or parse into a new one");
      } else {
        context.clear();
      }
    }
    if (session.outermost()) {
      tree_access::start_text(context, at);
    }
    link_of<node_type_of<Context>>* const entry = tree_access::tail(context);
    byte_budget& memory = tree_access::pool(context).budget();
    memory.clear_exceeded();
    bool matched = false;
    try {
      matched = attempt_runner<Rule, Context, entry_role>::match(local, context);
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
    if (!attempt_runner<Rule, Context, entry_role>::match(local, context) ||
        count_exceeded(context)) {
      return false;
    }
  }
  at = local;
  return true;
}

}  // namespace detail

// Runs an entry rule of a grammar on the text at the cursor, which is followed by a NUL. On
// failure the cursor is unchanged and whatever the rule linked is removed again. A tree context
// that still holds the tree of an earlier parse is cleared when its outermost parse begins, so
// that it builds the tree, counts and free list of a new context; a traced context serves one
// build, and a parse on one that still holds a tree throws std::logic_error. In a context that
// counts depth or steps (every tree context does both), the counts start afresh and a parse that
// reached the context's depth limit or spent its step budget fails, with the context saying so and
// where; there, the checked build's reports also give text offsets. In a tree context a parse whose
// tree would pass the context's memory limit fails too, with memory_exceeded() true.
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
    const bool matched =
        detail::attempt_runner<Rule, Context, detail::entry_role>::match(local, context);
    at = local;
    return matched;
  }
}

// What peg::parse and peg::report_error take as a whole text: a peg::terminated_text, a
// std::string, a string literal or character array, a NUL-terminated const char*, or anything
// else that converts to std::string_view.
template <class Text>
concept text_like =
    std::same_as<Text, terminated_text> || std::convertible_to<const Text&, std::string_view>;

namespace detail {

// The bytes of a text and whether a NUL that is not part of it is known to follow them.
struct text_source {
  std::string_view text;
  bool terminated;
};

// The kinds of text that are followed by a NUL whatever their value, so that a parse over them
// never needs the copy.
template <class Text>
concept always_terminated = std::same_as<Text, terminated_text> ||
    std::same_as<Text, std::string> ||
    (!std::is_array_v<Text> && std::convertible_to<const Text&, const char*>);

// A std::string, a terminated_text and a const char* are followed by a NUL; a character array
// is the text up to its first NUL when it holds one (a string literal does, at its end) and all
// text otherwise; every other view is taken as one that may end where its storage does.
template <class Text>
PEG_ALWAYS_INLINE inline text_source source_of(const Text& text) noexcept {
  if constexpr (std::same_as<Text, terminated_text>) {
    return {text.view(), true};
  } else if constexpr (std::same_as<Text, std::string>) {
    return {text, true};
  } else if constexpr (std::is_array_v<Text> &&
                       std::same_as<std::remove_cv_t<std::remove_extent_t<Text>>, char>) {
    constexpr std::size_t size = std::extent_v<Text>;
    const void* const nul = std::memchr(text, '\0', size);
    if (nul != nullptr) {
      return {
          std::string_view(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text)),
          true};
    }
    return {std::string_view(text, size), false};
  } else if constexpr (std::convertible_to<const Text&, const char*>) {
    const char* const chars = text;
    return {std::string_view(chars), true};
  } else {
    return {std::string_view(text), false};
  }
}

// Sets a context's text end for one parse and puts the earlier one back, also when an
// exception passes through the parse.
class text_end_scope {
 public:
  text_end_scope(text_bound& bound, cursor end) noexcept : bound_(bound), outer_(bound.text_end) {
    bound.text_end = end;
  }
  text_end_scope(const text_end_scope&) = delete;
  text_end_scope& operator=(const text_end_scope&) = delete;
  text_end_scope(text_end_scope&&) = delete;
  text_end_scope& operator=(text_end_scope&&) = delete;
  ~text_end_scope() { bound_.text_end = outer_; }

 private:
  text_bound& bound_;
  cursor outer_;
};

// A parse over the whole of a text that is followed by a NUL.
template <class Rule, class Context>
PEG_ALWAYS_INLINE inline bool parse_terminated(std::string_view text, Context& context,
                                               cursor* end) {
  const text_end_scope bound(context, text.data() + text.size());
  cursor at = text.data();
  const bool matched = parse<Rule>(at, context);
  if (matched && end != nullptr) {
    *end = at;
  }
  return matched;
}

// Moves the spans of `first`, the nodes after it and all their descendants from the copy at
// `from` to the same offsets of the text at `to`. Recurses on `child` only, as the pool's release
// does. A span outside the copy, which only a matcher of one's own can make, is left as it is.
template <class Node>
void rebase_chain(Node* first, const char* from, std::size_t size, const char* to) noexcept {
  static_assert(!std::is_same_v<Node, compact_node>, "compact spans move with their pool's text");
  // Positions are compared as addresses, since a span made by a matcher of one's own may point
  // outside the copy, where the built-in comparison of pointers is unspecified.
  const auto address = [](const char* position) noexcept {
    return reinterpret_cast<std::uintptr_t>(position);
  };
  const auto moved = [&](const char* position) noexcept {
    return address(from) <= address(position) && address(position) <= address(from + size)
               ? to + (position - from)
               : position;
  };
  for (Node* node = first; node != nullptr; node = node->next) {
    rebase_chain(node->child, from, size, to);
    const char* const begin = moved(node_begin(*node));
    const char* const end = moved(node_end(*node));
    node->begin = begin;
    set_node_end(*node, end);
  }
}

// A parse over `copy`, a copy of `text`. A trace counts its offsets from an origin in the caller's
// text (the view's start unless it says otherwise), which stands at the same distance before the
// copy while the grammar runs on it.
template <class Rule, class Context>
bool parse_on_copy(std::string_view text, const std::string& copy, Context& context, cursor* end) {
  if constexpr (requires {
                  { context.trace_origin() } -> std::same_as<cursor>;
                  context.set_trace_origin(cursor{});
                }) {
    const cursor origin = context.trace_origin() != nullptr ? context.trace_origin() : text.data();
    const auto before =
        reinterpret_cast<std::uintptr_t>(text.data()) - reinterpret_cast<std::uintptr_t>(origin);
    const std::uintptr_t shifted = reinterpret_cast<std::uintptr_t>(copy.data()) - before;
    // The origin only serves to subtract positions from.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    context.set_trace_origin(reinterpret_cast<cursor>(shifted));
    const bool matched = parse_terminated<Rule>(copy, context, end);
    context.set_trace_origin(origin);
    return matched;
  } else {
    return parse_terminated<Rule>(copy, context, end);
  }
}

// A parse over a text that may end where its storage does, so that no byte after it may be
// read: the text is copied once, with a NUL after it, the grammar runs on the copy, and the
// nodes the parse linked and the end it reached are moved back onto the caller's text. Offsets
// (the depth limit's, a trace's) need no moving.
template <class Rule, class Context>
PEG_NEVER_INLINE bool parse_copy(std::string_view text, Context& context, cursor* end) {
  const std::string copy(text);
  cursor copy_end = nullptr;
  bool matched = false;
  if constexpr (tree_building<Context>) {
    link_of<node_type_of<Context>>* const entry = tree_access::tail(context);
    matched = parse_on_copy<Rule>(text, copy, context, &copy_end);
    if constexpr (std::is_same_v<node_type_of<Context>, compact_node>) {
      // The spans count from the copy's start: they move with it, the offsets staying.
      tree_access::move_text(context, text.data());
    } else {
      rebase_chain(*entry, copy.data(), copy.size(), text.data());
    }
  } else {
    matched = parse_on_copy<Rule>(text, copy, context, &copy_end);
  }
  if (matched && end != nullptr) {
    *end = text.data() + (copy_end - copy.data());
  }
  return matched;
}

// A context of compact nodes takes a text of at most compact_node::max_length bytes, which its
// spans can hold; a longer one is refused before any of it is read or copied.
template <class Context>
void check_text_size(std::size_t size) {
  if constexpr (tree_building<Context>) {
    if (size > max_span<node_type_of<Context>>) {
      throw std::length_error("peg::parse: the text is longer than a compact node can span");
    }
  }
}

}  // namespace detail

// Runs an entry rule over the whole of `text`, as above: end_of_text matches at the end of the
// text and nowhere else, so a NUL inside it is an ordinary byte, which no terminal matches unless
// the grammar says so. No byte outside the text is read: a text known to be followed by a NUL
// (see text_like) is parsed where it is, any other view is copied once and the tree's spans are
// moved back onto it, so that every span lies in the caller's text either way. The context must
// know where text ends (peg::text_bound; every tree context and peg::recognizer_context do).
// On success `end`, when given, is where the match ended. A context of compact nodes, whose
// spans are at most compact_node::max_length bytes, refuses a longer text with std::length_error
// before it reads any of it.
template <class Rule, class Context, text_like Text>
PEG_ALWAYS_INLINE inline bool parse(const Text& text, Context& context, cursor* end = nullptr) {
  static_assert(knows_text_end<Context>,
                "peg::parse over a whole text needs a context derived from peg::text_bound, which "
                "carries the text's end; every tree context and peg::recognizer_context are one");
  if constexpr (knows_text_end<Context> && detail::always_terminated<Text>) {
    const std::string_view whole = detail::source_of(text).text;
    detail::check_text_size<Context>(whole.size());
    return detail::parse_terminated<Rule>(whole, context, end);
  } else if constexpr (knows_text_end<Context>) {
    const detail::text_source source = detail::source_of(text);
    detail::check_text_size<Context>(source.text.size());
    if (source.terminated) {
      return detail::parse_terminated<Rule>(source.text, context, end);
    }
    return detail::parse_copy<Rule>(source.text, context, end);
  } else {
    return false;
  }
}

}  // namespace peg
