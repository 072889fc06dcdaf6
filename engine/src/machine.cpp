// The engine: runs a loaded grammar's instructions on the runtime's contexts, doing to the tree,
// the pool, the depth count, the trace and the error tracker what a compiled grammar's matchers
// do, in the same order.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "peg/detail/vector_runs.hpp"
#include "peg/inlining.hpp"
#include "runtime_access.hpp"

// The scanner's loop jumps from op to op through a table of label addresses (a GNU extension)
// where the compiler has them, and runs a switch in a loop elsewhere.
#if defined(__GNUC__) && !defined(PEG_ENGINE_SWITCH_SCAN)
#define PEG_ENGINE_THREADED 1
#else
#define PEG_ENGINE_THREADED 0
#endif
// g++ would merge the identical ends of the loop's ops into one shared jump (cross-jumping, and
// global common subexpressions), which the processor predicts as badly as a switch's.
#if PEG_ENGINE_THREADED && !defined(__clang__)
#define PEG_ENGINE_OWN_JUMPS [[gnu::optimize("no-crossjumping", "no-gcse")]]
#else
#define PEG_ENGINE_OWN_JUMPS
#endif

namespace peg_trees::engine {

void spell(const grammar& g, std::uint32_t index, std::string& out) {
  const op& o = g.ops[index];
  switch (o.kind) {
    case op_kind::byte_class:
    case op_kind::class_run:
    case op_kind::class_star: {
      const byte_set& set = g.classes[o.first];
      runtime::spell_class_of(out, [&set](unsigned char c) { return contains(set, c); });
      return;
    }
    case op_kind::literal:
      out += '"';
      for (std::uint32_t i = 0; i < o.count; ++i) {
        runtime::spell_byte(out, static_cast<unsigned char>(g.literals[o.first + i]), "\"\\");
      }
      out += '"';
      return;
    case op_kind::any:
      out += "any character";
      return;
    case op_kind::end:
      out += "end of text";
      return;
    case op_kind::sequence:
    case op_kind::choice:
      out += '(';
      for (std::uint32_t i = 0; i < o.count; ++i) {
        if (i > 0) {
          out += o.kind == op_kind::choice ? " / " : " ";
        }
        spell(g, g.operands[o.first + i], out);
      }
      out += ')';
      return;
    case op_kind::star:
    case op_kind::plus:
    case op_kind::optional:
      spell(g, o.first, out);
      out += o.kind == op_kind::star ? '*' : o.kind == op_kind::plus ? '+' : '?';
      return;
    case op_kind::at:
      spell(g, o.first, out);
      return;
    case op_kind::not_at:
      out += "not ";
      spell(g, o.first, out);
      return;
    case op_kind::call: {
      // A rule with a node, and a recursion point, are spelled as the runtime spells a rule it
      // does not look into; a plain rule as its body.
      const rule& r = g.rules[o.first];
      if (o.counts_depth || r.kind != rule_kind::plain) {
        out += "...";
      } else {
        spell(g, r.body, out);
      }
      return;
    }
  }
}

namespace {

using runtime::cursor;

// The instructions that the runtime would run as one terminal each.
bool is_terminal(op_kind kind) noexcept {
  switch (kind) {
    case op_kind::literal:
    case op_kind::byte_class:
    case op_kind::class_run:
    case op_kind::class_star:
    case op_kind::any:
    case op_kind::end:
      return true;
    default:
      return false;
  }
}

enum class mode : std::uint8_t { recognize, tree, traced, errors };

// The recognizer's context, and the error pass's: the depth count, the step budget and the
// text's end.
struct plain_context : peg::depth_limit, peg::step_budget, peg::text_bound {
  explicit plain_context(int limit) noexcept : peg::depth_limit(limit) {}
};

template <mode M>
using context_of = std::conditional_t<
    M == mode::tree, peg::compact_tree_context,
    std::conditional_t<M == mode::traced, peg::trace_context<peg::compact_tree_context>,
                       plain_context>>;

// The packrat table: open addressing over (rule, offset), at most `limit` entries stored.
class memo_table {
 public:
  explicit memo_table(std::size_t limit) : limit_(limit) {
    std::size_t slots = 16;
    while (slots < limit * 2) {
      slots *= 2;
    }
    slots_.assign(slots, entry{});
    mask_ = slots - 1;
  }

  // The stored end offset (or failed), or null when the call is not in the table.
  [[nodiscard]] const std::int64_t* find(std::uint32_t rule, std::size_t offset) const {
    const std::uint64_t key = make_key(rule, offset);
    for (std::size_t i = hash(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == 0) {
        return nullptr;
      }
      if (slots_[i].key == key) {
        return &slots_[i].end;
      }
    }
  }

  void store(std::uint32_t rule, std::size_t offset, std::int64_t end, run_stats& stats) {
    if (stored_ >= limit_) {
      stats.memo_full = true;
      return;
    }
    const std::uint64_t key = make_key(rule, offset);
    std::size_t i = hash(key);
    while (slots_[i].key != 0) {
      i = (i + 1) & mask_;
    }
    slots_[i] = {key, end};
    ++stored_;
    ++stats.memo_stored;
  }

 private:
  struct entry {
    std::uint64_t key = 0;  // 0: empty
    std::int64_t end = 0;   // offset after the match, or -1 for a failure
  };
  static std::uint64_t make_key(std::uint32_t rule, std::size_t offset) {
    return ((static_cast<std::uint64_t>(offset) + 1) << 24U) ^ (std::uint64_t{rule} + 1);
  }
  [[nodiscard]] std::size_t hash(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20U) & mask_;
  }

  std::vector<entry> slots_;
  std::size_t mask_ = 0;
  std::size_t limit_;
  std::size_t stored_ = 0;
};

template <mode M, tree Kind>
class machine {
  static constexpr bool builds = M == mode::tree || M == mode::traced;
  static constexpr bool traced = M == mode::traced;
  static constexpr bool tracks = M == mode::errors;
  using context_type = context_of<M>;

 public:
  machine(const grammar& g, context_type& context, const char* text)
      : g_(g), context_(context), text_(text) {
    if constexpr (traced) {
      // The trace filter's choice, made once per instruction: the terminals it records by their
      // spelling, and whether it records the rules without a node.
      const peg::trace_filter& filter = recorder().filter();
      traces_plain_rules_ = filter.plain_rules;
      if (filter.terminals) {
        traced_terminals_.assign(g.ops.size(), false);
        std::string spelling;
        for (std::uint32_t i = 0; i < g.ops.size(); ++i) {
          if (is_terminal(g.ops[i].kind)) {
            spelling.clear();
            spell(g, i, spelling);
            traced_terminals_[i] = filter.records(spelling);
          }
        }
      }
    }
  }

  void use_memo(memo_table* memo, run_stats* stats) noexcept {
    memo_ = memo;
    stats_ = stats;
  }

  // The entry rule over the text, as peg::parse runs one.
  bool parse(std::string_view text, cursor* end) {
    peg::text_bound& bound = context_;
    const cursor outer_end = bound.text_end;
    bound.text_end = text.data() + text.size();
    if constexpr (tracks) {
      furthest_ = text.data();
      beyond_ = bound.text_end + 1;
    }
    if constexpr (traced) {
      recorder().terminal_entered(text.data());  // the trace's offsets count from here
    }
    const bool depth_outermost = runtime::open_text(context_, text.data());
    const bool steps_outermost = runtime::open_steps(context_, text.data());
    cursor at = text.data();
    const bool matched = parse_counted(at, bound.text_end);
    if (steps_outermost) {
      runtime::close_steps(context_);
    }
    if (depth_outermost) {
      runtime::close_depth(context_);
    }
    bound.text_end = outer_end;
    if (matched && end != nullptr) {
      *end = at;
    }
    return matched;
  }

  // The error pass's outcome: the furthest position and the items noted there.
  [[nodiscard]] cursor furthest() const noexcept { return furthest_; }
  [[nodiscard]] const std::vector<std::uint32_t>& expected() const noexcept { return items_; }

 private:
  runtime::recorder& recorder() noexcept { return context_; }

  [[nodiscard]] bool count_exceeded() const noexcept {
    return context_.depth_exceeded() || context_.steps_exceeded();
  }

  bool parse_counted(cursor& at, cursor text_end) {
    const rule& entry = g_.entry();
    const bool rollback = entry.kind == rule_kind::plain && entry.props.leaves_nodes;
    if constexpr (builds) {
      peg::compact_link* const link = runtime::tail(context_);
      peg::detail::byte_budget& memory = runtime::memory(context_);
      memory.clear_exceeded();
      bool matched = false;
      try {
        matched = rollback ? attempt_scoped(at, g_.ops[entry.body].first_test,
                                            [&](cursor& c) { return run_rule(entry, c); })
                           : run_rule(entry, at);
      } catch (const peg::memory_limit_reached&) {
        runtime::discard_from(context_, link);
        return false;
      }
      if (!matched) {
        return false;
      }
      // A match that is not the whole text is undone as one that reached a limit is.
      if (count_exceeded() || memory.exceeded() || at != text_end) {
        if constexpr (traced) {
          if (*link != nullptr) {
            recorder().chain_released(static_cast<peg::compact_node*>(*link));
          }
        }
        runtime::discard_from(context_, link);
        return false;
      }
      return true;
    } else {
      if (!run_rule(entry, at) || count_exceeded()) {
        return false;
      }
      if (at != text_end) {
        if constexpr (tracks) {
          note(at, g_.end_op);
        }
        return false;
      }
      return true;
    }
  }

  void note(cursor at, std::uint32_t item) {
    if (at > furthest_) {
      furthest_ = at;
      items_.clear();
      items_.push_back(item);
      return;
    }
    if (at == furthest_ && items_.size() < peg::detail::error_tracker::room &&
        std::find(items_.begin(), items_.end(), item) == items_.end()) {
      items_.push_back(item);
    }
  }

  // An attempt in a rollback scope, as peg::detail::attempt runs one: the first character test
  // outside the scope, then the operand; what a failed operand linked is released.
  template <class Body>
  bool attempt_scoped(cursor& at, std::int32_t test, Body body) {
    if (test >= 0) {
      cursor probe = at;
      if (!match(static_cast<std::uint32_t>(test), probe)) {
        return false;
      }
    }
    peg::compact_link* const link = runtime::tail(context_);
    const bool matched = body(at);
    if (!matched) {
      if (*link != nullptr) {
        if constexpr (traced) {
          recorder().chain_released(static_cast<peg::compact_node*>(*link));
        }
        runtime::discard_from(context_, link);
      } else {
        runtime::tail(context_) = link;
      }
    }
    return matched;
  }

  // Whether the instruction cannot match at the byte under the cursor, told without running it,
  // where running it would fail with no other effect.
  [[nodiscard]] bool cannot_start(const op& o, cursor at) const noexcept {
    if constexpr (M == mode::recognize || M == mode::tree) {
      return o.skip_unless >= 0 &&
             !contains(g_.classes[static_cast<std::size_t>(o.skip_unless)], peg::code_at(at));
    } else {
      return false;
    }
  }

  // An instruction whose failure the caller absorbs.
  bool attempt(std::uint32_t index, cursor& at) {
    if (cannot_start(g_.ops[index], at)) {
      return false;
    }
    if constexpr (builds) {
      const op& o = g_.ops[index];
      if (o.rollback) {
        return attempt_scoped(at, o.first_test, [&](cursor& c) { return match(index, c); });
      }
    }
    return match(index, at);
  }

  bool look_ahead(const op& o, cursor at) {
    if constexpr (tracks) {
      const cursor saved = furthest_;
      furthest_ = beyond_;
      const bool matched = match(o.first, at);
      furthest_ = saved;
      return matched;
    } else if constexpr (traced) {
      peg::compact_link* const link = runtime::tail(context_);
      const bool matched = match(o.first, at);
      if (*link != nullptr) {
        recorder().chain_released(static_cast<peg::compact_node*>(*link));
        runtime::discard_from(context_, link);
      } else {
        runtime::tail(context_) = link;
      }
      return matched;
    } else if constexpr (builds) {
      if (g_.ops[o.first].props.links) {
        peg::compact_link* const link = runtime::tail(context_);
        const bool matched = match(o.first, at);
        if (*link != nullptr) {
          runtime::discard_from(context_, link);
        } else {
          runtime::tail(context_) = link;
        }
        return matched;
      }
      return match(o.first, at);
    } else {
      return match(o.first, at);
    }
  }

  bool match(std::uint32_t index, cursor& at) {
    if constexpr (traced) {
      if (!in_terminal_ && !traced_terminals_.empty() && traced_terminals_[index]) {
        return traced_terminal(index, at);
      }
    }
    const op& o = g_.ops[index];
    switch (o.kind) {
      case op_kind::byte_class:
        if (contains(g_.classes[o.first], peg::code_at(at))) {
          ++at;
          return true;
        }
        if constexpr (tracks) {
          note(at, index);
        }
        return false;
      case op_kind::class_run: {
        const byte_set& set = g_.classes[o.first];
        if (!contains(set, peg::code_at(at))) {
          if constexpr (tracks) {
            note(at, index);
          }
          return false;
        }
        do {
          ++at;
        } while (contains(set, peg::code_at(at)));
        if constexpr (tracks) {
          note(at, index);
        }
        return true;
      }
      case op_kind::class_star: {
        const byte_set& set = g_.classes[o.first];
        while (contains(set, peg::code_at(at))) {
          ++at;
        }
        if constexpr (tracks) {
          note(at, index);
        }
        return true;
      }
      case op_kind::literal: {
        const char* const bytes = g_.literals.data() + o.first;
        std::uint32_t i = 0;
        while (i < o.count && at[i] == bytes[i]) {
          ++i;
        }
        if (i == o.count) {
          at += o.count;
          return true;
        }
        if constexpr (tracks) {
          note(at + i, index);
        }
        return false;
      }
      case op_kind::any:
        if (*at != '\0') {
          ++at;
          return true;
        }
        if constexpr (tracks) {
          note(at, index);
        }
        return false;
      case op_kind::end: {
        const peg::text_bound& bound = context_;
        if (at == bound.text_end) {
          return true;
        }
        if constexpr (tracks) {
          note(at, index);
        }
        return false;
      }
      case op_kind::sequence: {
        const cursor start = at;
        for (std::uint32_t i = 0; i < o.count; ++i) {
          if (!match(g_.operands[o.first + i], at)) {
            at = start;
            return false;
          }
        }
        return true;
      }
      case op_kind::choice: {
        const std::uint32_t last = o.count - 1;
        for (std::uint32_t i = 0; i < last; ++i) {
          if (attempt(g_.operands[o.first + i], at)) {
            return true;
          }
        }
        const std::uint32_t final_alternative = g_.operands[o.first + last];
        if (cannot_start(g_.ops[final_alternative], at)) {
          return false;
        }
        return match(final_alternative, at);
      }
      case op_kind::plus:
        if (!match(o.first, at)) {
          return false;
        }
        [[fallthrough]];
      case op_kind::star:
        for (;;) {
          const cursor mark = at;
          if (!attempt(o.first, at)) {
            at = mark;
            return true;
          }
        }
      case op_kind::optional:
        attempt(o.first, at);
        return true;
      case op_kind::at:
      case op_kind::not_at: {
        const bool negated = o.kind == op_kind::not_at;
        if (look_ahead(o, at) == negated) {
          if constexpr (tracks) {
            note(at, index);
          }
          return false;
        }
        return true;
      }
      case op_kind::call:
        return call(o, at);
    }
    return false;
  }

  // A terminal that the trace records, as the runtime's trace observer records one: where it
  // began and, when it failed, how far it read (a literal past the prefix it matched).
  bool traced_terminal(std::uint32_t index, cursor& at) {
    const cursor begin = at;
    in_terminal_ = true;
    const bool matched = match(index, at);
    in_terminal_ = false;
    cursor end = at;
    if (!matched) {
      const op& o = g_.ops[index];
      std::uint32_t read = 0;
      if (o.kind == op_kind::literal) {
        while (read < o.count && begin[read] == g_.literals[o.first + read]) {
          ++read;
        }
      }
      end = begin + read;
    }
    recorder().numbered_terminal_tested(static_cast<std::int32_t>(index), begin, end, matched);
    return matched;
  }

  // A rule without a node: its body, with its events where the trace records such rules.
  bool plain_rule(const rule& r, cursor& at) {
    if constexpr (traced) {
      if (traces_plain_rules_) {
        const cursor begin = at;
        recorder().numbered_rule_entered(r.id, begin);
        const bool matched = match(r.body, at);
        recorder().numbered_rule_ended(r.id, begin, at, matched);
        return matched;
      }
    }
    return match(r.body, at);
  }

  bool call(const op& o, cursor& at) {
    const rule& r = g_.rules[o.first];
    if (o.counts_depth) {
      // A recursion point, as peg::outlined: the first character test, then one level.
      const std::int32_t test = g_.ops[r.body].first_test;
      if (test >= 0) {
        cursor probe = at;
        if (!match(static_cast<std::uint32_t>(test), probe)) {
          return false;
        }
      }
      if (!runtime::take_step(context_, at) || !runtime::enter_level(context_, at)) {
        return false;
      }
      const bool matched = memoized(o.first, r, at);
      runtime::leave_level(context_);
      return matched;
    }
    if (memo_ == nullptr && r.kind == rule_kind::plain) {
      return plain_rule(r, at);  // nothing to count or remember: the body in place
    }
    return memoized(o.first, r, at);
  }

  bool memoized(std::uint32_t index, const rule& r, cursor& at) {
    if constexpr (M == mode::recognize || M == mode::tree) {
      // A rule with a node of its own links one, whatever its body does.
      if (memo_ != nullptr &&
          (M == mode::recognize || (r.kind == rule_kind::plain && !r.props.links))) {
        const auto offset = static_cast<std::size_t>(at - text_);
        if (const std::int64_t* end = memo_->find(index, offset)) {
          ++stats_->memo_hits;
          if (*end < 0) {
            return false;
          }
          at = text_ + *end;
          return true;
        }
        ++stats_->rule_runs;
        const bool matched = run_rule(r, at);
        memo_->store(index, offset, matched ? at - text_ : -1, *stats_);
        return matched;
      }
    }
    ++stats_->rule_runs;
    return run_rule(r, at);
  }

  bool run_rule(const rule& r, cursor& at) {
    if constexpr (builds) {
      if (r.kind == rule_kind::node) {
        return node_rule(r, at);
      }
      if (r.kind == rule_kind::leaf) {
        const cursor begin = at;
        if constexpr (traced) {
          recorder().rule_entered(r.id, true, begin);
        }
        if (!match(r.body, at)) {
          if constexpr (traced) {
            recorder().rule_ended(r.id, true, begin, at, false);
          }
          return false;
        }
        if constexpr (traced) {
          peg::compact_link* const link = runtime::tail(context_);
          const bool reused = context_.free_count() > 0;
          runtime::add_leaf(context_, r.id, begin, at);
          recorder().node_linked(static_cast<peg::compact_node*>(*link), link,
                                 runtime::root_link(context_), reused);
          recorder().rule_ended(r.id, true, begin, at, true);
        } else {
          runtime::add_leaf(context_, r.id, begin, at);
        }
        return true;
      }
    }
    return plain_rule(r, at);
  }

  bool node_rule(const rule& r, cursor& at) {
    const cursor begin = at;
    if constexpr (traced) {
      recorder().rule_entered(r.id, false, begin);
    }
    peg::compact_link* const link = runtime::tail(context_);
    [[maybe_unused]] const bool reused = context_.free_count() > 0;
    peg::compact_node* const node = runtime::acquire_at(context_, link, r.id, at);
    runtime::tail(context_) = &node->child;
    if constexpr (traced) {
      recorder().node_linked(node, link, runtime::root_link(context_), reused);
    }
    if (!match(r.body, at)) {
      if constexpr (traced) {
        recorder().chain_released(node);
        recorder().rule_ended(r.id, false, begin, at, false);
      }
      runtime::discard_from(context_, link);
      return false;
    }
    peg::set_node_end(*node, at);
    const tree_shape shape = Kind == tree::parse ? tree_shape::keep : r.shape;
    [[maybe_unused]] const peg::compact_node* const first_child = node->child;
    [[maybe_unused]] const bool one_child = first_child != nullptr && first_child->next == nullptr;
    if constexpr (traced) {
      recorder().node_kept(node, at);
      if (shape == tree_shape::splice) {
        recorder().node_spliced(node);
      } else if (shape == tree_shape::drop_empty && first_child == nullptr) {
        recorder().node_dropped(node);
      }
    }
    switch (shape) {
      case tree_shape::splice:
        runtime::splice(context_, link);
        break;
      case tree_shape::drop_empty:
        runtime::drop_if_empty(context_, link);
        break;
      case tree_shape::fold:
        runtime::collapse(context_, node);
        runtime::tail(context_) = &node->next;
        break;
      case tree_shape::keep:
        runtime::tail(context_) = &node->next;
        break;
    }
    if constexpr (traced) {
      if (shape == tree_shape::fold && one_child) {
        recorder().node_folded(node, first_child);
      }
      recorder().rule_ended(r.id, false, begin, at, true);
    }
    return true;
  }

  const grammar& g_;
  context_type& context_;
  const char* text_;
  memo_table* memo_ = nullptr;
  run_stats own_stats_;
  run_stats* stats_ = &own_stats_;
  cursor furthest_ = nullptr;
  cursor beyond_ = nullptr;
  std::vector<std::uint32_t> items_;
  // A traced build: by instruction, whether the trace records it as a terminal (empty for
  // none); whether it records the rules without a node; whether a recorded terminal is running.
  std::vector<bool> traced_terminals_;
  bool traces_plain_rules_ = false;
  bool in_terminal_ = false;
};

// The ends of runs of a fast program's class. The first bytes one at a time through the table,
// where most runs of a grammar's tokens end; then, for a class of at most
// fast_class::max_ranges ranges of ASCII, sixteen bytes at a time while sixteen lie before the
// text's end (SSE2, every x86-64); the rest through the table. The NUL after the text is in no
// class, so no byte past it is read.
#if PEG_VECTOR_RUNS_X86
template <std::size_t Ranges>
PEG_ALWAYS_INLINE inline cursor ranges_run_end(const fast_class& c, cursor at,
                                               cursor text_end) noexcept {
  // A byte stops the run where it lies outside every range: below its low end or above its
  // high end, compared as signed bytes, so that the bytes of 0x80 and above, negative, lie below
  // every range (each low end is at least 1).
  const auto low = [&c](std::size_t r) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(c.low_block[r].data()));
  };
  const auto high = [&c](std::size_t r) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(c.high_block[r].data()));
  };
  while (text_end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i out = _mm_or_si128(_mm_cmpgt_epi8(low(0), bytes), _mm_cmpgt_epi8(bytes, high(0)));
    for (std::size_t r = 1; r < Ranges; ++r) {
      out = _mm_and_si128(
          out, _mm_or_si128(_mm_cmpgt_epi8(low(r), bytes), _mm_cmpgt_epi8(bytes, high(r))));
    }
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(out));
    if (stops != 0) {
      return at + std::countr_zero(stops);
    }
    at += 16;
  }
  return at;
}
#endif

inline constexpr int run_bytes_one_at_a_time = 4;

// The end of the run of the class that goes on at `at`.
PEG_ALWAYS_INLINE inline cursor run_end(const fast_class& c, cursor at, cursor text_end) noexcept {
  for (int tested = 0; tested < run_bytes_one_at_a_time; ++tested, ++at) {
    if (c.member[peg::code_at(at)] == 0) {
      return at;
    }
  }
#if PEG_VECTOR_RUNS_X86
  switch (c.range_count) {
    case 1:
      at = ranges_run_end<1>(c, at, text_end);
      break;
    case 2:
      at = ranges_run_end<2>(c, at, text_end);
      break;
    case 3:
      at = ranges_run_end<3>(c, at, text_end);
      break;
    case 4:
      at = ranges_run_end<4>(c, at, text_end);
      break;
    default:
      break;
  }
#else
  static_cast<void>(text_end);
#endif
  while (c.member[peg::code_at(at)] != 0) {
    ++at;
  }
  return at;
}

// The end of a run of well-formed UTF-8 sequences (RFC 3629) and of the bytes of an ASCII class
// that begins at `at` with a sequence; `at` where no sequence begins there. The sequences are
// tested one at a time, the class's bytes between them as run_end tests them.
inline cursor utf8_run_end(const fast_class& c, cursor at, cursor text_end) noexcept {
  for (;;) {
    const cursor sequences = at;
    for (std::ptrdiff_t length = 0;
         peg::code_at(at) >= 0x80 && (length = peg::detail::utf8_sequence_at(at, text_end)) != 0;
         at += length) {
    }
    if (at == sequences || c.member[peg::code_at(at)] == 0) {
      return at;
    }
    at = run_end(c, at + 1, text_end);
  }
}

// The engine on the fast program (grammar::fast): a recognizer, or a tree build without a trace,
// without a memo table. It does to the context what `machine` does in the same modes.
template <bool Builds, tree Kind>
class fast_machine {
  using context_type = std::conditional_t<Builds, peg::compact_tree_context, plain_context>;

 public:
  fast_machine(const grammar& g, context_type& context, run_stats& stats) noexcept
      : g_(g),
        p_(Builds ? g.fast : g.fast_recognizer),
        ops_(p_.ops.data()),
        operands_(p_.operands.data()),
        classes_(p_.classes.data()),
        context_(context),
        stats_(stats) {}

  bool parse(std::string_view text) {
    peg::text_bound& bound = context_;
    const cursor outer_end = bound.text_end;
    bound.text_end = text.data() + text.size();
    text_end_ = bound.text_end;
    const bool depth_outermost = runtime::open_text(context_, text.data());
    const bool steps_outermost = runtime::open_steps(context_, text.data());
    cursor at = text.data();
    const bool matched = parse_counted(at);
    if (steps_outermost) {
      runtime::close_steps(context_);
    }
    if (depth_outermost) {
      runtime::close_depth(context_);
    }
    bound.text_end = outer_end;
    return matched;
  }

 private:
  [[nodiscard]] bool count_exceeded() const noexcept {
    return context_.depth_exceeded() || context_.steps_exceeded();
  }

  bool parse_counted(cursor& at) {
    const rule& entry = g_.entry();
    if constexpr (Builds) {
      const bool rollback = entry.kind == rule_kind::plain && entry.props.leaves_nodes;
      peg::compact_link* const link = runtime::tail(context_);
      peg::detail::byte_budget& memory = runtime::memory(context_);
      memory.clear_exceeded();
      bool matched = false;
      try {
        matched = rollback ? attempt_scoped(at, ops_[p_.bodies[0]].first_test,
                                            [&](cursor& c) { return run_entry(entry, c); })
                           : run_entry(entry, at);
      } catch (const peg::memory_limit_reached&) {
        runtime::discard_from(context_, link);
        return false;
      }
      if (!matched) {
        return false;
      }
      if (count_exceeded() || memory.exceeded() || at != text_end_) {
        runtime::discard_from(context_, link);
        return false;
      }
      return true;
    } else {
      return run_entry(entry, at) && !count_exceeded() && at == text_end_;
    }
  }

  // The entry rule: its code where the program has the rules' code, else its instructions.
  bool run_entry(const rule& entry, cursor& at) {
    if (!p_.rule_code.empty()) {
      return scan(static_cast<std::uint32_t>(p_.rule_code.front()), at);
    }
    return run_rule(entry, 0, at);
  }

  [[nodiscard]] PEG_ALWAYS_INLINE bool member(std::uint32_t cls, cursor at) const noexcept {
    return classes_[cls].member[peg::code_at(at)] != 0;
  }

  template <class Body>
  bool attempt_scoped(cursor& at, std::int32_t test, Body body) {
    if (test >= 0) {
      cursor probe = at;
      if (!match(static_cast<std::uint32_t>(test), probe)) {
        return false;
      }
    }
    peg::compact_link* const link = runtime::tail(context_);
    const bool matched = body(at);
    if (!matched) {
      if (*link != nullptr) {
        runtime::discard_from(context_, link);
      } else {
        runtime::tail(context_) = link;
      }
    }
    return matched;
  }

  [[nodiscard]] bool cannot_start(const fast_op& o, cursor at) const noexcept {
    return o.skip >= 0 && !member(static_cast<std::uint32_t>(o.skip), at);
  }

  PEG_ALWAYS_INLINE bool attempt(std::uint32_t index, cursor& at) {
    const fast_op& o = ops_[index];
    if (cannot_start(o, at)) {
      return false;
    }
    if constexpr (Builds) {
      if (o.rollback) {
        return attempt_scoped(at, o.first_test, [&](cursor& c) { return match(index, c); });
      }
    }
    return step_into(index, at);
  }

  // The terminals: every kind up to `end`, which neither acquire a node nor count anything.
  PEG_ALWAYS_INLINE bool terminal(const fast_op& o, cursor& at) {
    switch (o.kind) {
      case fast_kind::byte_class:
        if (member(o.first, at)) {
          ++at;
          return true;
        }
        return false;
      case fast_kind::class_run:
        if (!member(o.first, at)) {
          return false;
        }
        at = run_end(classes_[o.first], at + 1, text_end_);
        return true;
      case fast_kind::class_star:
        if (member(o.first, at)) {
          at = run_end(classes_[o.first], at + 1, text_end_);
        }
        return true;
      case fast_kind::class_opt:
        if (member(o.first, at)) {
          ++at;
        }
        return true;
      case fast_kind::class_seq: {
        const std::uint32_t* const classes = operands_ + o.first;
        for (std::uint32_t i = 0; i < o.count; ++i) {
          if (!member(classes[i], at + i)) {
            return false;
          }
        }
        at += o.count;
        return true;
      }
      case fast_kind::at_class:
        return member(o.first, at);
      case fast_kind::not_class:
        return !member(o.first, at);
      case fast_kind::literal: {
        const char* const bytes = g_.literals.data() + o.first;
        for (std::uint32_t i = 0; i < o.count; ++i) {
          if (at[i] != bytes[i]) {
            return false;
          }
        }
        at += o.count;
        return true;
      }
      case fast_kind::any:
        if (*at != '\0') {
          ++at;
          return true;
        }
        return false;
      case fast_kind::end:
        return at == text_end_;
      case fast_kind::utf8_run: {
        const cursor end = utf8_run_end(classes_[o.first], at, text_end_);
        const bool matched = end != at;
        at = end;
        return matched;
      }
      case fast_kind::scan:
        return scan(o.first, at);
      default:
        return false;
    }
  }

  // The scanner code from `pc` (fast_program::scan_code): the cursor moves on only where it
  // matches. Each op is reached through a jump of its own from the op before it (computed goto,
  // a GNU extension that g++ and clang have), so that the processor predicts each op's
  // successor from where it is; elsewhere, a switch in a loop.
  // A rule's code (fast_program::rule_code) runs here too, building the tree as the
  // instructions would and calling recursion points through this function.
  PEG_ENGINE_OWN_JUMPS bool scan(std::uint32_t pc, cursor& out) {
    const scan_op* const code = p_.scan_code.data();
    std::array<cursor, fast_program::scratch_slot + 1> slots;  // NOLINT: each is set before use
    // Where a node, a rollback scope or a look-ahead began linking, and the node.
    struct link_slot {
      peg::compact_link* link;
      peg::compact_node* node;
    };
    std::array<link_slot, fast_program::scan_slots> links;  // NOLINT: each is set before use
    slots[fast_program::scan_slots] = out;
    cursor at = out;
    const scan_op* s = code + pc;
#if PEG_ENGINE_THREADED
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
    // By entry (scan_op::entry): each kind, then each kind with each prefix.
    static constexpr void* handlers[] = {&&byte_class,
                                         &&class_run,
                                         &&class_star,
                                         &&class_opt,
                                         &&class_seq,
                                         &&at_class,
                                         &&not_class,
                                         &&literal,
                                         &&any,
                                         &&end,
                                         &&utf8_run,
                                         &&mark,
                                         &&restore,
                                         &&jump,
                                         &&dispatch,
                                         &&count,
                                         &&succeed,
                                         &&fail,
                                         &&node_open,
                                         &&node_close,
                                         &&node_fail,
                                         &&leaf_open,
                                         &&leaf_close,
                                         &&scope_open,
                                         &&release,
                                         &&probe,
                                         &&call,
                                         &&mark_byte_class,
                                         &&mark_class_run,
                                         &&mark_class_star,
                                         &&mark_class_opt,
                                         &&mark_class_seq,
                                         &&mark_at_class,
                                         &&bad_entry,
                                         &&mark_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&mark_dispatch,
                                         &&bad_entry,
                                         &&mark_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&mark_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&star_byte_class,
                                         &&star_class_run,
                                         &&star_class_star,
                                         &&star_class_opt,
                                         &&star_class_seq,
                                         &&star_at_class,
                                         &&bad_entry,
                                         &&star_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&star_dispatch,
                                         &&bad_entry,
                                         &&star_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&star_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&star_mark_byte_class,
                                         &&star_mark_class_run,
                                         &&star_mark_class_star,
                                         &&star_mark_class_opt,
                                         &&star_mark_class_seq,
                                         &&star_mark_at_class,
                                         &&bad_entry,
                                         &&star_mark_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&star_mark_dispatch,
                                         &&bad_entry,
                                         &&star_mark_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&star_mark_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&test_byte_class,
                                         &&test_class_run,
                                         &&test_class_star,
                                         &&test_class_opt,
                                         &&test_class_seq,
                                         &&test_at_class,
                                         &&bad_entry,
                                         &&test_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&test_dispatch,
                                         &&bad_entry,
                                         &&test_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&test_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&opt_byte_class,
                                         &&opt_class_run,
                                         &&opt_class_star,
                                         &&opt_class_opt,
                                         &&opt_class_seq,
                                         &&opt_at_class,
                                         &&bad_entry,
                                         &&opt_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&opt_dispatch,
                                         &&bad_entry,
                                         &&opt_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&opt_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&at_byte_class,
                                         &&at_class_run,
                                         &&at_class_star,
                                         &&at_class_opt,
                                         &&at_class_seq,
                                         &&at_at_class,
                                         &&bad_entry,
                                         &&at_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&at_dispatch,
                                         &&bad_entry,
                                         &&at_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&at_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&mark_opt_byte_class,
                                         &&mark_opt_class_run,
                                         &&mark_opt_class_star,
                                         &&mark_opt_class_opt,
                                         &&mark_opt_class_seq,
                                         &&mark_opt_at_class,
                                         &&bad_entry,
                                         &&mark_opt_literal,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&mark_opt_dispatch,
                                         &&bad_entry,
                                         &&mark_opt_succeed,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&mark_opt_leaf_close,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry,
                                         &&bad_entry};
    static_assert(std::size(handlers) == scan_kinds * scan_prefixes);
// NOLINTNEXTLINE(bugprone-macro-parentheses): a label
#define PEG_SCAN_OP(name) \
  name:
// NOLINTNEXTLINE(bugprone-macro-parentheses): a jump, not an expression
#define PEG_SCAN_NEXT() goto* handlers[s->entry]
    PEG_SCAN_NEXT();
#else
#define PEG_SCAN_OP(name) case scan_kind::name:
#define PEG_SCAN_NEXT() continue
    for (;;) {
      // The prefix (scan_prefix), then the work of the op's kind.
      if (s->prefix == scan_prefix::star || s->prefix == scan_prefix::star_mark) {
        if (member(s->pre_class, at)) {
          at = run_end(classes_[s->pre_class], at + 1, text_end_);
        }
      }
      if (s->prefix == scan_prefix::mark || s->prefix == scan_prefix::star_mark ||
          s->prefix == scan_prefix::mark_opt) {
        slots[s->pre_slot] = at;
        stats_.rule_runs += s->pre_count;
      }
      if (s->prefix == scan_prefix::opt || s->prefix == scan_prefix::mark_opt) {
        at += member(s->pre_class, at) ? 1 : 0;
      }
      if (s->prefix == scan_prefix::at && !member(s->pre_class, at)) {
        at = slots[s->fail_slot];
        s = code + s->fail;
        continue;
      }
      if (s->prefix == scan_prefix::test) {
        if (!member(s->pre_class, at)) {
          at = slots[s->fail_slot];
          s = code + s->fail;
          continue;
        }
        ++at;
      }
      switch (s->kind) {
#endif
#define PEG_SCAN_GO(to) \
  s = code + (to);      \
  PEG_SCAN_NEXT()
#define PEG_SCAN_FAIL()     \
  at = slots[s->fail_slot]; \
  s = code + s->fail;       \
  PEG_SCAN_NEXT()
#if PEG_ENGINE_THREADED
    // The prefixes (scan_prefix), each going on to the work of the op's kind.
#define PEG_SCAN_MARK()    \
  slots[s->pre_slot] = at; \
  stats_.rule_runs += s->pre_count;
#define PEG_SCAN_STAR()                                      \
  if (member(s->pre_class, at)) {                            \
    at = run_end(classes_[s->pre_class], at + 1, text_end_); \
  }
#define PEG_SCAN_PREFIXED(name)             \
  mark_##name : {                           \
    PEG_SCAN_MARK()                         \
    goto name;                              \
  }                                         \
  star_##name : {                           \
    PEG_SCAN_STAR()                         \
    goto name;                              \
  }                                         \
  star_mark_##name : {                      \
    PEG_SCAN_STAR()                         \
    PEG_SCAN_MARK()                         \
    goto name;                              \
  }                                         \
  test_##name : {                           \
    if (!member(s->pre_class, at)) {        \
      PEG_SCAN_FAIL();                      \
    }                                       \
    ++at;                                   \
    goto name;                              \
  }                                         \
  opt_##name : {                            \
    at += member(s->pre_class, at) ? 1 : 0; \
    goto name;                              \
  }                                         \
  at_##name : {                             \
    if (!member(s->pre_class, at)) {        \
      PEG_SCAN_FAIL();                      \
    }                                       \
    goto name;                              \
  }                                         \
  mark_opt_##name : {                       \
    PEG_SCAN_MARK()                         \
    at += member(s->pre_class, at) ? 1 : 0; \
    goto name;                              \
  }
    PEG_SCAN_PREFIXED(byte_class)
    PEG_SCAN_PREFIXED(class_run)
    PEG_SCAN_PREFIXED(class_star)
    PEG_SCAN_PREFIXED(class_opt)
    PEG_SCAN_PREFIXED(class_seq)
    PEG_SCAN_PREFIXED(literal)
    PEG_SCAN_PREFIXED(at_class)
    PEG_SCAN_PREFIXED(dispatch)
    PEG_SCAN_PREFIXED(leaf_close)
    PEG_SCAN_PREFIXED(succeed)
  bad_entry:
    std::abort();  // no op of the program has this entry
#undef PEG_SCAN_PREFIXED
#undef PEG_SCAN_STAR
#undef PEG_SCAN_MARK
#endif
    PEG_SCAN_OP(byte_class) {
      if (member(s->arg, at)) {
        ++at;
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(class_run) {
      if (member(s->arg, at)) {
        at = run_end(classes_[s->arg], at + 1, text_end_);
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(class_star) {
      if (member(s->arg, at)) {
        at = run_end(classes_[s->arg], at + 1, text_end_);
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(class_opt) {
      at += member(s->arg, at) ? 1 : 0;
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(class_seq) {
      // The failure is taken outside the loop: in the switch, `continue` must reach the loop
      // over the ops.
      const std::uint32_t* const classes = operands_ + s->arg;
      std::uint32_t i = 0;
      while (i < s->count && member(classes[i], at + i)) {
        ++i;
      }
      if (i != s->count) {
        PEG_SCAN_FAIL();
      }
      at += s->count;
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(at_class) {
      if (member(s->arg, at)) {
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(not_class) {
      if (!member(s->arg, at)) {
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(literal) {
      const char* const bytes = g_.literals.data() + s->arg;
      std::uint32_t i = 0;
      while (i < s->count && at[i] == bytes[i]) {
        ++i;
      }
      if (i != s->count) {
        PEG_SCAN_FAIL();
      }
      at += s->count;
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(any) {
      if (*at != '\0') {
        ++at;
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(end) {
      if (at == text_end_) {
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(utf8_run) {
      const cursor end = utf8_run_end(classes_[s->arg], at, text_end_);
      if (end != at) {
        at = end;
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(mark) {
      slots[s->slot] = at;
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(restore) {
      at = slots[s->slot];
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(jump) {
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(dispatch) {
      slots[s->slot] = at;
      PEG_SCAN_GO(p_.scan_tables[s->arg][peg::code_at(at)]);
    }
    PEG_SCAN_OP(count) {
      ++stats_.rule_runs;
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(succeed) {
      out = at;
      return true;
    }
    PEG_SCAN_OP(fail) {
      return false;
    }
    PEG_SCAN_OP(node_open) {
      stats_.rule_runs += s->count;
      if constexpr (Builds) {
        peg::compact_link* const link = runtime::tail(context_);
        peg::compact_node* const node =
            runtime::acquire_at(context_, link, g_.rules[s->arg].id, at);
        runtime::tail(context_) = &node->child;
        links[s->slot] = {link, node};
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(node_close) {
      if constexpr (Builds) {
        const link_slot& slot = links[s->slot];
        peg::set_node_end(*slot.node, at);
        const tree_shape shape = Kind == tree::parse ? tree_shape::keep : g_.rules[s->arg].shape;
        switch (shape) {
          case tree_shape::splice:
            runtime::splice(context_, slot.link);
            break;
          case tree_shape::drop_empty:
            runtime::drop_if_empty(context_, slot.link);
            break;
          case tree_shape::fold:
            runtime::collapse(context_, slot.node);
            runtime::tail(context_) = &slot.node->next;
            break;
          case tree_shape::keep:
            runtime::tail(context_) = &slot.node->next;
            break;
        }
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(node_fail) {
      if constexpr (Builds) {
        runtime::discard_from(context_, links[s->slot].link);
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(leaf_open) {
      stats_.rule_runs += s->count;
      slots[s->slot] = at;
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(leaf_close) {
      if constexpr (Builds) {
        runtime::add_leaf(context_, g_.rules[s->arg].id, slots[s->slot], at);
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(scope_open) {
      if constexpr (Builds) {
        links[s->slot].link = runtime::tail(context_);
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(release) {
      if constexpr (Builds) {
        peg::compact_link* const link = links[s->slot].link;
        if (*link != nullptr) {
          runtime::discard_from(context_, link);
        } else {
          runtime::tail(context_) = link;
        }
      }
      PEG_SCAN_GO(s->next);
    }
    PEG_SCAN_OP(probe) {
      cursor probe = at;
      if (match(s->arg, probe)) {
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
    PEG_SCAN_OP(call) {
      // As a recursion point runs in `match`.
      if (s->count == 1) {
        if (!member(s->pre_class, at)) {
          PEG_SCAN_FAIL();
        }
      } else if (s->count == 2) {
        cursor probe = at;
        if (!match(s->pre_class, probe)) {
          PEG_SCAN_FAIL();
        }
      }
      if (!runtime::take_step(context_, at) || !runtime::enter_level(context_, at)) {
        PEG_SCAN_FAIL();
      }
      ++stats_.rule_runs;
      cursor end = at;
      const bool matched = scan(static_cast<std::uint32_t>(p_.rule_code[s->arg]), end);
      runtime::leave_level(context_);
      if (matched) {
        at = end;
        PEG_SCAN_GO(s->next);
      }
      PEG_SCAN_FAIL();
    }
#if PEG_ENGINE_THREADED
#pragma GCC diagnostic pop
#else
      }
    }
#endif
#undef PEG_SCAN_OP
#undef PEG_SCAN_NEXT
#undef PEG_SCAN_GO
#undef PEG_SCAN_FAIL
  }

  // The elements in order; on a failure the cursor goes back to the start.
  PEG_ALWAYS_INLINE bool sequence(const fast_op& o, cursor& at) {
    const cursor start = at;
    const std::uint32_t* const elements = operands_ + o.first;
    for (std::uint32_t i = 0; i < o.count; ++i) {
      if (!step(elements[i], at)) {
        at = start;
        return false;
      }
    }
    return true;
  }

  // match, with the terminals tested in place and a sequence run in place: where an attempt or
  // a rule's body is a sequence, its elements are stepped here.
  PEG_ALWAYS_INLINE bool step_into(std::uint32_t index, cursor& at) {
    const fast_op& o = ops_[index];
    if (o.kind == fast_kind::sequence) {
      return sequence(o, at);
    }
    return step(index, at);
  }

  // match, with the terminals tested in place.
  PEG_ALWAYS_INLINE bool step(std::uint32_t index, cursor& at) {
    const fast_op& o = ops_[index];
    if (o.kind <= fast_kind::end) {
      return terminal(o, at);
    }
    return match(index, at);
  }

  bool match(std::uint32_t index, cursor& at) {
    const fast_op& o = ops_[index];
    switch (o.kind) {
      case fast_kind::byte_class:
      case fast_kind::class_run:
      case fast_kind::class_star:
      case fast_kind::class_opt:
      case fast_kind::class_seq:
      case fast_kind::at_class:
      case fast_kind::not_class:
      case fast_kind::literal:
      case fast_kind::any:
      case fast_kind::scan:
      case fast_kind::end:
      case fast_kind::utf8_run:
        return terminal(o, at);
      case fast_kind::sequence:
        return sequence(o, at);
      case fast_kind::choice: {
        const std::uint32_t* const alternatives = operands_ + o.first;
        std::uint32_t i =
            o.dispatch >= 0
                ? p_.dispatch_tables[static_cast<std::size_t>(o.dispatch)][peg::code_at(at)]
                : 0;
        const std::uint32_t last = o.count - 1;
        for (; i < last; ++i) {
          if (attempt(alternatives[i], at)) {
            return true;
          }
        }
        if (i != last || cannot_start(ops_[alternatives[last]], at)) {
          return false;
        }
        return step_into(alternatives[last], at);
      }
      case fast_kind::plus:
        if (!step_into(o.first, at)) {
          return false;
        }
        [[fallthrough]];
      case fast_kind::star:
        for (;;) {
          const cursor mark = at;
          if (!attempt(o.first, at)) {
            at = mark;
            return true;
          }
        }
      case fast_kind::optional:
        attempt(o.first, at);
        return true;
      case fast_kind::at:
      case fast_kind::not_at:
        return look_ahead(o, at) == (o.kind == fast_kind::at);
      case fast_kind::recursion: {
        const std::uint32_t body = p_.bodies[o.first];
        const std::int32_t test = ops_[body].first_test;
        if (test >= 0) {
          cursor probe = at;
          if (!match(static_cast<std::uint32_t>(test), probe)) {
            return false;
          }
        }
        if (!runtime::take_step(context_, at) || !runtime::enter_level(context_, at)) {
          return false;
        }
        ++stats_.rule_runs;
        const bool matched = run_rule(g_.rules[o.first], o.first, at);
        runtime::leave_level(context_);
        return matched;
      }
      case fast_kind::rule_call:
        ++stats_.rule_runs;
        return run_rule(g_.rules[o.first], o.first, at);
      case fast_kind::leaf_scan: {
        ++stats_.rule_runs;
        const cursor begin = at;
        if (!scan(o.first, at)) {
          return false;
        }
        if constexpr (Builds) {
          runtime::add_leaf(context_, g_.rules[o.count].id, begin, at);
        }
        return true;
      }
    }
    return false;
  }

  bool look_ahead(const fast_op& o, cursor at) {
    if constexpr (Builds) {
      if (o.links) {
        peg::compact_link* const link = runtime::tail(context_);
        const bool matched = match(o.first, at);
        if (*link != nullptr) {
          runtime::discard_from(context_, link);
        } else {
          runtime::tail(context_) = link;
        }
        return matched;
      }
    }
    return match(o.first, at);
  }

  bool run_rule(const rule& r, std::uint32_t index, cursor& at) {
    const std::uint32_t body = p_.bodies[index];
    if constexpr (Builds) {
      if (r.kind == rule_kind::node) {
        return node_rule(r, body, at);
      }
      if (r.kind == rule_kind::leaf) {
        const cursor begin = at;
        if (!step_into(body, at)) {
          return false;
        }
        runtime::add_leaf(context_, r.id, begin, at);
        return true;
      }
    }
    return step_into(body, at);
  }

  bool node_rule(const rule& r, std::uint32_t body, cursor& at) {
    peg::compact_link* const link = runtime::tail(context_);
    peg::compact_node* const node = runtime::acquire_at(context_, link, r.id, at);
    runtime::tail(context_) = &node->child;
    if (!step_into(body, at)) {
      runtime::discard_from(context_, link);
      return false;
    }
    peg::set_node_end(*node, at);
    const tree_shape shape = Kind == tree::parse ? tree_shape::keep : r.shape;
    switch (shape) {
      case tree_shape::splice:
        runtime::splice(context_, link);
        break;
      case tree_shape::drop_empty:
        runtime::drop_if_empty(context_, link);
        break;
      case tree_shape::fold:
        runtime::collapse(context_, node);
        runtime::tail(context_) = &node->next;
        break;
      case tree_shape::keep:
        runtime::tail(context_) = &node->next;
        break;
    }
    return true;
  }

  const grammar& g_;
  const fast_program& p_;
  const fast_op* ops_;
  const std::uint32_t* operands_;
  const fast_class* classes_;
  context_type& context_;
  run_stats& stats_;
  cursor text_end_ = nullptr;
};

template <mode M, tree Kind>
bool run(const grammar& g, std::string_view text, context_of<M>& context,
         const run_options& options, run_stats* stats) {
  run_stats local;
  if constexpr (M == mode::recognize || M == mode::tree) {
    if (!options.memoize || options.memo_entries == 0) {
      fast_machine<M == mode::tree, Kind> engine(g, context, stats != nullptr ? *stats : local);
      return engine.parse(text);
    }
  }
  machine<M, Kind> engine(g, context, text.data());
  memo_table* memo = nullptr;
  std::vector<memo_table> storage;
  if (options.memoize && options.memo_entries > 0) {
    // No more entries than there are calls to remember: a rule and an offset each.
    storage.emplace_back(std::min(options.memo_entries, g.rules.size() * (text.size() + 1)));
    memo = &storage.front();
  }
  engine.use_memo(memo, stats != nullptr ? stats : &local);
  return engine.parse(text, nullptr);
}

}  // namespace

bool recognize(const grammar& g, std::string_view text, int depth_limit, const run_options& options,
               run_stats* stats) {
  plain_context context(depth_limit);
  return run<mode::recognize, tree::parse>(g, text, context, options, stats);
}

bool build(const grammar& g, tree kind, std::string_view text, peg::compact_tree_context& context,
           const run_options& options, run_stats* stats) {
  if (context.root() != nullptr) {
    context.clear();
  }
  if (kind == tree::parse) {
    return run<mode::tree, tree::parse>(g, text, context, options, stats);
  }
  return run<mode::tree, tree::syntax>(g, text, context, options, stats);
}

bool build(const grammar& g, tree kind, std::string_view text, trace_context& context) {
  if (context.root() != nullptr) {
    throw std::logic_error(
        "engine::build: a traced tree context that holds the tree of an earlier build: clear() it "
        "before it builds again, or build into a new one");
  }
  if (kind == tree::parse) {
    return run<mode::traced, tree::parse>(g, text, context, {}, nullptr);
  }
  return run<mode::traced, tree::syntax>(g, text, context, {}, nullptr);
}

peg::terminal_speller terminal_speller(const grammar& g) noexcept {
  return {&g, [](const void* target, std::int32_t number, std::string& out) {
            spell(*static_cast<const grammar*>(target), static_cast<std::uint32_t>(number), out);
          }};
}

peg::error_report report_error(const grammar& g, std::string_view text, int depth_limit) {
  plain_context context(depth_limit);
  machine<mode::errors, tree::parse> engine(g, context, text.data());
  static_cast<void>(engine.parse(text, nullptr));
  peg::error_report report;
  if (context.steps_exceeded()) {
    // Nothing is known of the text beyond where the budget ran out, nor of what it lacks.
    report.offset = static_cast<std::size_t>(context.steps_exceeded_offset());
    const auto [line, column] = runtime::line_and_column(text, report.offset);
    report.line = line;
    report.column = column;
    report.reason = peg::error_reason::step_limit;
    return report;
  }
  report.offset = std::min(static_cast<std::size_t>(engine.furthest() - text.data()), text.size());
  // A pass cut short by the depth limit is reported as that, where the level was refused,
  // whatever it had read before.
  if (context.depth_exceeded()) {
    report.offset = static_cast<std::size_t>(context.depth_exceeded_offset());
    report.reason = peg::error_reason::depth_limit;
  } else if (report.offset < text.size() && text[report.offset] == '\0') {
    report.reason = peg::error_reason::nul_byte;
  }
  const auto [line, column] = runtime::line_and_column(text, report.offset);
  report.line = line;
  report.column = column;
  if (report.reason == peg::error_reason::depth_limit) {
    return report;
  }
  std::string spelling;
  for (const std::uint32_t item : engine.expected()) {
    spelling.clear();
    spell(g, item, spelling);
    const char* shown = spelling.c_str();
    for (const peg::terminal_name& entry : g.terminals) {
      if (entry.spelling == spelling) {
        shown = entry.name;
        break;
      }
    }
    if (shown == nullptr) {
      continue;
    }
    if (std::find(report.expected.begin(), report.expected.end(), shown) == report.expected.end()) {
      report.expected.emplace_back(shown);
    }
  }
  return report;
}

}  // namespace peg_trees::engine
