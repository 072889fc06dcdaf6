#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peg/error_report.hpp"
#include "peg/tree_node.hpp"
#include "render/rule_name.hpp"

namespace peg_trees::engine {

// A grammar written as text, loaded into a compact program of instructions that the engine
// (engine/engine.hpp) runs on the runtime's tree contexts. docs/grammars-as-text.md describes
// the notation; grammars/peg.peg holds the notation's own grammar written in it.

// What a rule builds: nothing of its own (what its body builds goes to the enclosing node), a
// node whose children are what its body builds, or a childless leaf over the text it matched.
enum class rule_kind : std::uint8_t { plain, node, leaf };

// What a node rule's node becomes in the syntax tree once its body matched (the parse tree keeps
// every node), as peg::shape says: folded into its only child (the default), kept always,
// replaced by its children (spliced into its parent), or removed when it has no children and
// otherwise kept.
enum class tree_shape : std::uint8_t { fold, keep, splice, drop_empty };

// The properties that place rollback scopes and that the load-time checks test, as the runtime
// derives them for a compiled grammar: whether it can match the empty text, whether it can fail,
// whether it can link nodes, and whether it can link nodes and then fail with them linked.
struct properties {
  bool nullable = false;
  bool can_fail = true;
  bool links = false;
  bool leaves_nodes = false;
};

enum class op_kind : std::uint8_t {
  sequence,    // operands [first, first + count)
  choice,      // operands [first, first + count)
  star,        // operand first
  plus,        // operand first
  optional,    // operand first
  at,          // operand first
  not_at,      // operand first
  literal,     // bytes [first, first + count) of the literal pool, count >= 2
  byte_class,  // class first (a single byte is a class of one)
  class_run,   // class first, one or more
  class_star,  // class first, zero or more
  any,         // any byte but the terminating NUL
  end,         // the end of the text (written !.)
  call,        // rule first
};

struct op {
  op_kind kind = op_kind::any;
  // call: this reference is a recursion point, which counts one level of the depth limit.
  bool counts_depth = false;
  // Where a failed attempt of this instruction is absorbed (an alternative but the last, an
  // iteration, an optional operand, the entry rule), whether it runs in a rollback scope.
  bool rollback = false;
  // The byte class that every match of this instruction begins with, or -1 (the runtime's first
  // character test).
  std::int32_t first_test = -1;
  // A byte class that every match of this instruction begins with, when a failure at a byte
  // outside it changes nothing but the verdict (no node acquired, no level or step counted): a
  // recognizer or a tree build without a trace skips the instruction there. Or -1.
  std::int32_t skip_unless = -1;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t offset = 0;  // in the grammar's text, for messages
  properties props;
};

struct rule {
  std::string name;
  std::string display;       // the quoted display name, when has_display
  bool has_display = false;  // an empty display name leaves the rule out of expected sets
  rule_kind kind = rule_kind::plain;
  tree_shape shape = tree_shape::fold;
  bool shape_given = false;
  peg::rule_id id = 0;
  std::uint32_t body = 0;    // instruction index
  std::uint32_t offset = 0;  // of the definition's name in the grammar's text
  properties props;
};

// A class of bytes, one bit per code; the NUL is never in it.
using byte_set = std::array<std::uint64_t, 4>;

inline bool contains(const byte_set& set, unsigned char c) noexcept {
  return ((set[c >> 6U] >> (c & 63U)) & 1U) != 0;
}

// The program that runs a grammar when nothing watches the run (no trace, no error pass, no
// memo table): the instructions of `grammar::ops` at the same indices, rewritten where a
// rewrite changes nothing a recognizer or a tree build without a trace can observe (the verdict,
// the end, the nodes acquired and released in their order, the levels and steps counted).
// References to rules without a node of their own that are not recursion points name the rule's
// body; a class under `?`, `*` or `+` (also through such rules) is one instruction, as is a
// sequence of classes and a look-ahead at a class; each choice has a table of the first
// alternative to try for each byte. A repetition of a choice between one well-formed UTF-8
// sequence (RFC 3629, written as the choice of its forms) and alternatives that begin with ASCII,
// each followed by a run of an ASCII class, takes the UTF-8 alternative and the runs after it as
// one `utf8_run`: a string's characters are one instruction, not a choice and a test each.
enum class fast_kind : std::uint8_t {
  byte_class,  // class first
  class_run,   // class first, one or more
  class_star,  // class first, zero or more
  class_opt,   // class first, zero or one
  class_seq,   // classes operands [first, first + count), one byte each
  at_class,    // class first, nothing consumed
  not_class,   // class first, nothing consumed
  literal,     // bytes [first, first + count) of the literal pool
  any,         // any byte but the terminating NUL
  scan,        // scanner code from `scan_code[first]`
  end,         // the end of the text
  utf8_run,    // one well-formed UTF-8 sequence, then the longest run of such sequences and of
               // the bytes of class first (ASCII)
  sequence,    // operands [first, first + count)
  choice,      // operands [first, first + count), dispatch table `dispatch` or -1
  star,        // operand first
  plus,        // operand first
  optional,    // operand first
  at,          // operand first
  not_at,      // operand first
  recursion,   // rule first, a recursion point
  rule_call,   // rule first, with a node of its own (a leaf or a node)
  leaf_scan,   // a call of leaf rule `count` whose body is the scanner from `scan_code[first]`
};

// A class as the engine tests it: a byte table, and where every byte of the class is ASCII and
// the class has at most `max_ranges` ranges, those ranges for testing many bytes at a time.
// Aligned so that a class's table is found by a shift of its index.
struct alignas(256) fast_class {
  static constexpr std::size_t max_ranges = 4;
  std::array<std::uint8_t, 256> member{};
  std::uint8_t range_count = 0;  // 0: tested a byte at a time
  std::array<std::uint8_t, max_ranges> low{};
  std::array<std::uint8_t, max_ranges> high{};
  // Each range's low and high end in every byte of a block of sixteen, as the vector test
  // compares them, so that a run's test loads them rather than making them.
  alignas(16) std::array<std::array<std::uint8_t, 16>, max_ranges> low_block{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, max_ranges> high_block{};
};

struct fast_op {
  fast_kind kind = fast_kind::any;
  bool rollback = false;         // as op::rollback
  bool links = false;            // at, not_at: the operand can link nodes
  std::int32_t first_test = -1;  // as op::first_test (an index of the same terminal)
  std::int32_t skip = -1;        // a class, as op::skip_unless
  std::int32_t dispatch = -1;    // choice: a table of `dispatch_tables`
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The scanner: an instruction that can acquire no node and counts nothing (a sequence, choice,
// repetition, option or look-ahead of terminals alone) runs as code in one loop rather than as a
// call of `match` per instruction. Each op goes on to `next` when it matches; a test that fails
// puts the cursor back where slot `fail_slot` keeps it and goes to `fail`. A choice, an option,
// a repetition and a look-ahead keep the cursor where they began in a slot (`mark`, or the
// `dispatch` that opens a choice); slots are numbered by nesting, and slot scan_slots holds
// where the scanner began.
enum class scan_kind : std::uint8_t {
  byte_class,  // class arg
  class_run,   // class arg, one or more
  class_star,  // class arg, zero or more (cannot fail)
  class_opt,   // class arg, zero or one (cannot fail)
  class_seq,   // classes operands [arg, arg + count), one byte each
  at_class,    // class arg, nothing consumed
  not_class,   // class arg, nothing consumed
  literal,     // bytes [arg, arg + count) of the literal pool
  any,         // any byte but the terminating NUL
  end,         // the end of the text
  utf8_run,    // class arg: as fast_kind::utf8_run
  mark,        // slot `slot` takes the cursor
  restore,     // the cursor goes back to slot `slot`
  jump,        // to next (no jump is left in the code once it is written: targets skip them)
  dispatch,    // slot `slot` takes the cursor; then to entry [byte under the cursor] of table arg
  count,       // a call of a rule with a node runs its body, in a recognizer (run_stats::rule_runs)
  succeed,     // the scanner matched, up to the cursor
  fail,        // the scanner failed
  // The rest occur only in a rule's code (fast_program::rule_code), which also builds the tree
  // and calls recursion points. A node or a leaf counts `count` rule runs (1 where a call runs
  // the rule's body, 0 where the recursion point that called the code has counted it).
  node_open,   // rule arg: a node acquired at the insertion point, kept in link slot `slot`,
               // the insertion point its first child's link
  node_close,  // rule arg: the node of link slot `slot` ends at the cursor and takes its shape
  node_fail,   // what was linked from link slot `slot` on is released (the node with it)
  leaf_open,   // slot `slot` takes the cursor: where the leaf of the rule begins
  leaf_close,  // rule arg: a leaf from slot `slot` to the cursor
  scope_open,  // link slot `slot` takes the insertion point (a rollback scope, a look-ahead)
  release,     // what was linked from link slot `slot` on is released, or the insertion point
               // goes back there
  probe,       // the terminal of fast op arg must match here; nothing is consumed
  call,        // a recursion point of rule arg: its code, one level deeper, one step counted;
               // first its body's first character test: none (count 0), a test of class
               // pre_class (1), or of fast op pre_class (2)
};

// What an op does before its own work, where the op before it in the code did that and went on
// to it alone: the two ops are one (fast_program's fusion), which the machine reaches through
// one jump. A `mark`, a `leaf_open` or a `count` (slot pre_slot takes the cursor, pre_count rule
// runs counted; a count marks fast_program::scratch_slot), a `class_star` (of class pre_class),
// both in that order, a `byte_class` test (of class pre_class; failing as the op would, to its
// own failure target), a `class_opt` (of class pre_class), an `at_class` (of class
// pre_class, failing as a test does), or a mark and then a `class_opt` (the start of a token
// whose first byte is optional: a number's sign).
enum class scan_prefix : std::uint8_t { none, mark, star, star_mark, test, opt, at, mark_opt };
inline constexpr std::size_t scan_kinds = static_cast<std::size_t>(scan_kind::call) + 1;
inline constexpr std::size_t scan_prefixes = static_cast<std::size_t>(scan_prefix::mark_opt) + 1;

struct scan_op {
  scan_kind kind = scan_kind::fail;
  std::uint8_t slot = 0;
  std::uint8_t fail_slot = 0;
  std::uint32_t arg = 0;
  std::uint32_t count = 0;
  std::uint32_t next = 0;
  std::uint32_t fail = 0;
  scan_prefix prefix = scan_prefix::none;
  std::uint8_t pre_slot = 0;
  // The machine's entry for the op: its prefix times scan_kinds plus its kind.
  std::uint8_t entry = 0;
  std::uint32_t pre_class = 0;
  std::uint32_t pre_count = 0;
};

struct fast_program {
  static constexpr std::size_t scan_slots = 16;  // the deepest nesting of a scanner
  // A slot that no op reads, which a count fused into the op after it marks.
  static constexpr std::size_t scratch_slot = scan_slots + 1;
  std::vector<fast_op> ops;
  std::vector<std::uint32_t> operands;
  std::vector<fast_class> classes;  // grammar::classes at the same indices
  // For each byte, the index of the first alternative of the choice that can begin with it (the
  // choice's count when none can).
  std::vector<std::array<std::uint8_t, 256>> dispatch_tables;
  std::vector<std::uint32_t> bodies;  // each rule's body, through rules without a node
  std::vector<scan_op> scan_code;
  std::vector<std::array<std::uint32_t, 256>> scan_tables;
  // For each rule, where its code begins in scan_code (what a call of it does, node or leaf
  // included, its calls of rules that are not recursion points written in place), for the entry
  // rule and each rule that a recursion point calls; -1 for the others. Empty where some code
  // did not fit (too deep or too long): the program then runs its instructions one by one.
  std::vector<std::int64_t> rule_code;
};

struct grammar {
  std::vector<rule> rules;  // the entry rule first; a rule's id is its index
  std::vector<op> ops;
  std::vector<std::uint32_t> operands;
  std::vector<byte_set> classes;
  std::string literals;
  std::vector<rule_name_entry> names;         // every rule, by id, for the printers
  std::vector<peg::terminal_name> terminals;  // display names of single-terminal rules
  std::size_t text_size = 0;
  std::uint32_t end_op = 0;  // an `end` instruction: the whole text must match
  fast_program fast;
  // The same for a recognizer, where a call of a rule with a node builds nothing: such calls
  // that are not recursion points are pure too and run inside scanners.
  fast_program fast_recognizer;

  [[nodiscard]] const rule& entry() const { return rules.front(); }
  // The rule of that name, or null.
  [[nodiscard]] const rule* find(std::string_view name) const;
};

// Calls `visit` with each operand instruction of instruction `index`, in order: a sequence's or
// a choice's elements, the one operand of a repetition, an option or a look-ahead; none for a
// terminal or a call.
template <class Visit>
void for_each_operand(const grammar& g, std::uint32_t index, Visit visit) {
  const op& o = g.ops[index];
  switch (o.kind) {
    case op_kind::sequence:
    case op_kind::choice:
      for (std::uint32_t i = 0; i < o.count; ++i) {
        visit(g.operands[o.first + i]);
      }
      return;
    case op_kind::star:
    case op_kind::plus:
    case op_kind::optional:
    case op_kind::at:
    case op_kind::not_at:
      visit(o.first);
      return;
    default:
      return;
  }
}

struct diagnostic {
  enum class severity : std::uint8_t { error, warning };
  severity level = severity::error;
  std::size_t offset = 0;
  std::string message;
};

// What loading gave: the grammar when the text has no error (warnings allowed), and every
// diagnostic in the order of the text. A text that does not follow the notation has one
// diagnostic, the runtime's error report on the grammar text (`syntax`).
struct load_result {
  std::optional<grammar> loaded;
  std::vector<diagnostic> diagnostics;
  std::optional<peg::error_report> syntax;
};

// Reads a grammar. `text` must be followed by a NUL (std::string is).
load_result load(std::string_view text);

// Writes every diagnostic as compilers do, "NAME:LINE:COLUMN: error: MESSAGE" (or "warning:")
// with the line of the grammar and a caret under the column.
void write_diagnostics(std::ostream& out, std::string_view name, std::string_view text,
                       const load_result& result);

// Appends instruction `index` as error reports and traces spell it: a terminal as the runtime
// spells one ("'('", "[0-9]", "\"true\"", "any character", "end of text"), a sequence or a
// choice in parentheses, a plain rule's call as its body.
void spell(const grammar& g, std::uint32_t index, std::string& out);

// Writes the grammar as a header of compile-time C++ for the runtime: rule ids, the name table
// and the grammar template over a build policy. `space` names the C++ namespace.
void emit_cpp(std::ostream& out, const grammar& g, std::string_view space);

}  // namespace peg_trees::engine
