// The fast program (grammar.hpp, fast_program): the grammar's instructions rewritten for runs that
// nothing watches. Each rewrite keeps what such a run can observe, as the comments say.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/grammar.hpp"
#include "peg/detail/vector_runs.hpp"
#include "program.hpp"

namespace peg_trees::engine {

namespace {

fast_class make_class(const byte_set& set) {
  fast_class result;
  for (unsigned c = 0; c < 256; ++c) {
    result.member[c] = contains(set, static_cast<unsigned char>(c)) ? 1 : 0;
  }
  // The ranges, when every byte is ASCII and there are few enough of them.
  std::size_t ranges = 0;
  bool fits = true;
  for (unsigned c = 1; c < 256 && fits;) {
    if (result.member[c] == 0) {
      ++c;
      continue;
    }
    const unsigned low = c;
    while (c < 256 && result.member[c] != 0) {
      ++c;
    }
    if (c > 0x80 || ranges == fast_class::max_ranges) {
      fits = false;
      break;
    }
    result.low[ranges] = static_cast<std::uint8_t>(low);
    result.high[ranges] = static_cast<std::uint8_t>(c - 1);
    result.low_block[ranges].fill(result.low[ranges]);
    result.high_block[ranges].fill(result.high[ranges]);
    ++ranges;
  }
  result.range_count = fits ? static_cast<std::uint8_t>(ranges) : 0;
  return result;
}

bool is_class(fast_kind kind) {
  return kind == fast_kind::byte_class;
}

bool is_terminal(fast_kind kind) {
  return kind < fast_kind::sequence;
}

// The scanner's test of each terminal of the fast program, by its kind; `scan` is code of its
// own and has none.
constexpr std::array<scan_kind, static_cast<std::size_t>(fast_kind::utf8_run) + 1> terminal_tests =
    {scan_kind::byte_class, scan_kind::class_run, scan_kind::class_star, scan_kind::class_opt,
     scan_kind::class_seq,  scan_kind::at_class,  scan_kind::not_class,  scan_kind::literal,
     scan_kind::any,        scan_kind::fail,      scan_kind::end,        scan_kind::utf8_run};
static_assert(static_cast<std::size_t>(fast_kind::scan) == 9 &&
              static_cast<std::size_t>(fast_kind::utf8_run) + 1 ==
                  static_cast<std::size_t>(fast_kind::sequence));

// Whether an instruction of the fast program can acquire no node and count nothing: a terminal,
// or a sequence, choice, repetition, option or look-ahead of such instructions alone. Calls of
// rules with a node (in a recognizer, those whose bodies are not pure) and recursion points are
// the only others. The operands form no cycle but
// through recursion points, so the walk ends.
class purity {
 public:
  // `calls`: calls of rules with a node are pure where their bodies are (in a recognizer).
  purity(const std::vector<fast_op>& ops, const std::vector<std::uint32_t>& operands,
         const std::vector<std::uint32_t>& bodies, bool calls)
      : ops_(ops),
        operands_(operands),
        bodies_(bodies),
        calls_(calls),
        known_(ops.size(), unknown) {}

  bool operator()(std::uint32_t index) {
    if (known_[index] != unknown) {
      return known_[index] == pure;
    }
    const fast_op& f = ops_[index];
    bool result = true;
    switch (f.kind) {
      case fast_kind::sequence:
      case fast_kind::choice:
        for (std::uint32_t e = 0; e < f.count && result; ++e) {
          result = (*this)(operands_[f.first + e]);
        }
        break;
      case fast_kind::star:
      case fast_kind::plus:
      case fast_kind::optional:
      case fast_kind::at:
      case fast_kind::not_at:
        result = (*this)(f.first);
        break;
      case fast_kind::recursion:
        result = false;
        break;
      case fast_kind::rule_call:
        result = calls_ && (*this)(bodies_[f.first]);
        break;
      default:
        break;
    }
    known_[index] = result ? pure : impure;
    return result;
  }

 private:
  enum : std::uint8_t { unknown, pure, impure };
  const std::vector<fast_op>& ops_;
  const std::vector<std::uint32_t>& operands_;
  const std::vector<std::uint32_t>& bodies_;
  bool calls_;
  std::vector<std::uint8_t> known_;
};

// The bytes that begin a well-formed UTF-8 sequence of two to four bytes (RFC 3629).
byte_set utf8_lead_bytes() {
  byte_set set{};
  for (unsigned c = 0; c < 256; ++c) {
    if (peg::detail::utf8_leads[c].length != 0) {
      set[c >> 6U] |= std::uint64_t{1} << (c & 63U);
    }
  }
  return set;
}

// The bytes that a match of an instruction can begin with, over-approximated: all of them where
// it can match the empty text or does not consume (a look-ahead, the end).
byte_set first_bytes(const fast_program& p, const std::vector<fast_op>& ops, const grammar& g,
                     std::uint32_t index) {
  byte_set all;
  all.fill(~std::uint64_t{0});
  const auto of_class = [&p](std::uint32_t cls) {
    byte_set set{};
    for (unsigned c = 0; c < 256; ++c) {
      if (p.classes[cls].member[c] != 0) {
        set[c >> 6U] |= std::uint64_t{1} << (c & 63U);
      }
    }
    return set;
  };
  const fast_op& f = ops[index];
  byte_set result = all;
  switch (f.kind) {
    case fast_kind::byte_class:
    case fast_kind::class_run:
      result = of_class(f.first);
      break;
    case fast_kind::class_seq:
      result = of_class(p.operands[f.first]);
      break;
    case fast_kind::literal: {
      const auto c = static_cast<unsigned char>(g.literals[f.first]);
      result = byte_set{};
      result[c >> 6U] |= std::uint64_t{1} << (c & 63U);
      break;
    }
    case fast_kind::utf8_run:
      result = utf8_lead_bytes();
      break;
    case fast_kind::sequence:
      // (An instruction that the rewrites added has no properties: nothing is assumed of it.)
      if (f.count > 0 && p.operands[f.first] < g.ops.size() &&
          !g.ops[p.operands[f.first]].props.nullable) {
        result = first_bytes(p, ops, g, p.operands[f.first]);
      }
      break;
    case fast_kind::plus:
      result = first_bytes(p, ops, g, f.first);
      break;
    case fast_kind::choice:
      result = byte_set{};
      for (std::uint32_t e = 0; e < f.count; ++e) {
        const byte_set alternative = first_bytes(p, ops, g, p.operands[f.first + e]);
        for (std::size_t w = 0; w < result.size(); ++w) {
          result[w] |= alternative[w];
        }
      }
      break;
    default:
      break;
  }
  if (f.skip >= 0) {
    const byte_set skip = of_class(static_cast<std::uint32_t>(f.skip));
    for (std::size_t w = 0; w < result.size(); ++w) {
      result[w] &= skip[w];
    }
  }
  return result;
}

// Whether instruction `index` of the program matches exactly one well-formed UTF-8 sequence of
// two to four bytes (RFC 3629) and nothing else, as a choice of class sequences written for it
// does: for each byte, at most one alternative begins with it, and where it leads a sequence,
// one does, as long as the sequence, with the second byte's range and continuation bytes after
// it. So at most one alternative can match, and the order is of no account. A look-ahead at a
// class of every lead before the choice changes nothing.
bool is_utf8_sequence(const fast_program& p, std::uint32_t index) {
  const fast_op* f = &p.ops[index];
  if (f->kind == fast_kind::sequence && f->count == 2 &&
      p.ops[p.operands[f->first]].kind == fast_kind::at_class) {
    const fast_class& ahead = p.classes[p.ops[p.operands[f->first]].first];
    for (unsigned c = 0; c < 256; ++c) {
      if (peg::detail::utf8_leads[c].length != 0 && ahead.member[c] == 0) {
        return false;
      }
    }
    f = &p.ops[p.operands[f->first + 1]];
  }
  if (f->kind != fast_kind::choice) {
    return false;
  }
  const auto is_range = [&p](std::uint32_t cls, unsigned low, unsigned high) {
    for (unsigned c = 0; c < 256; ++c) {
      if ((p.classes[cls].member[c] != 0) != (low <= c && c <= high)) {
        return false;
      }
    }
    return true;
  };
  for (unsigned c = 0; c < 256; ++c) {
    const peg::detail::utf8_lead_info lead = peg::detail::utf8_leads[c];
    std::uint32_t found = 0;
    std::uint32_t alternative = 0;
    for (std::uint32_t e = 0; e < f->count; ++e) {
      const fast_op& a = p.ops[p.operands[f->first + e]];
      if (a.kind != fast_kind::class_seq) {
        return false;
      }
      if (p.classes[p.operands[a.first]].member[c] != 0) {
        ++found;
        alternative = e;
      }
    }
    if (found != (lead.length != 0 ? 1U : 0U)) {
      return false;
    }
    if (found != 0) {
      const fast_op& a = p.ops[p.operands[f->first + alternative]];
      if (a.count != lead.length || !is_range(p.operands[a.first + 1], lead.low, lead.high)) {
        return false;
      }
      for (std::uint32_t k = 2; k < a.count; ++k) {
        if (!is_range(p.operands[a.first + k], 0x80, 0xBF)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Rewrites each repetition `(X C*)*` whose choice X has one alternative that is a well-formed
// UTF-8 sequence (is_utf8_sequence) and others that cannot begin with a byte of 0x80 and above,
// where C is a class of ASCII bytes: the UTF-8 alternative becomes a `utf8_run` of C. The runs of
// iterations that take that alternative, each a sequence and a run of C, are then one run of
// sequences and bytes of C that begins with a sequence, ended where neither goes on; the next
// iteration's choice is at the same byte either way (no other alternative can begin with a byte
// that begins a sequence, nor with one where a sequence is not well-formed). The repetition is
// rewritten in place; its operand and the choice are new instructions, since other references
// may share the old ones.
void fuse_utf8_runs(fast_program& p, const grammar& g) {
  const byte_set high = [] {
    byte_set set{};
    set[2] = set[3] = ~std::uint64_t{0};
    return set;
  }();
  const std::size_t count = p.ops.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (p.ops[i].kind != fast_kind::star) {
      continue;
    }
    const fast_op body = p.ops[p.ops[i].first];
    if (body.kind != fast_kind::sequence || body.count != 2) {
      continue;
    }
    const fast_op choice = p.ops[p.operands[body.first]];
    const fast_op run = p.ops[p.operands[body.first + 1]];
    if (choice.kind != fast_kind::choice || run.kind != fast_kind::class_star) {
      continue;
    }
    bool ascii = true;
    for (unsigned c = 0x80; c < 256 && ascii; ++c) {
      ascii = p.classes[run.first].member[c] == 0;
    }
    std::int64_t utf8 = -1;
    bool others_ascii = true;
    for (std::uint32_t e = 0; e < choice.count && ascii; ++e) {
      const std::uint32_t a = p.operands[choice.first + e];
      if (utf8 < 0 && is_utf8_sequence(p, a)) {
        utf8 = e;
        continue;
      }
      const byte_set firsts = first_bytes(p, p.ops, g, a);
      for (std::size_t w = 0; w < firsts.size(); ++w) {
        others_ascii = others_ascii && (firsts[w] & high[w]) == 0;
      }
    }
    if (!ascii || utf8 < 0 || !others_ascii) {
      continue;
    }
    fast_op sequences = p.ops[p.operands[choice.first + static_cast<std::uint32_t>(utf8)]];
    sequences.kind = fast_kind::utf8_run;
    sequences.first = run.first;
    sequences.count = 0;
    sequences.dispatch = -1;
    const auto sequences_index = static_cast<std::uint32_t>(p.ops.size());
    p.ops.push_back(sequences);
    fast_op new_choice = choice;
    new_choice.first = static_cast<std::uint32_t>(p.operands.size());
    for (std::uint32_t e = 0; e < choice.count; ++e) {
      p.operands.push_back(e == static_cast<std::uint32_t>(utf8) ? sequences_index
                                                                 : p.operands[choice.first + e]);
    }
    const auto choice_copy = static_cast<std::uint32_t>(p.ops.size());
    p.ops.push_back(new_choice);
    fast_op new_body = body;
    new_body.first = static_cast<std::uint32_t>(p.operands.size());
    p.operands.push_back(choice_copy);
    p.operands.push_back(p.operands[body.first + 1]);
    p.ops[i].first = static_cast<std::uint32_t>(p.ops.size());
    p.ops.push_back(new_body);
  }
}

// Writes scanner code (fast_program::scan_code) for pure instructions of a program read from
// `ops`, the program before any instruction became a scanner. While the code is written, its
// targets are labels (a place and, for a failure, the slot that the cursor goes back to there);
// finish() makes them code indices and has every target skip jumps.
class scan_compiler {
 public:
  scan_compiler(fast_program& p, const grammar& g, const std::vector<fast_op>& ops, bool calls,
                purity& pure)
      : p_(p), g_(g), ops_(ops), calls_(calls), pure_(pure) {}

  // The code of a call of rule `index` (fast_program::rule_code), then `succeed`; its entry, or
  // -1 where it does not fit. In a tree build (not `calls`) it builds the rule's node or leaf;
  // the calls of rules that are not recursion points are written in place, each recursion point
  // is a `call`. Where a failure is absorbed in a rollback scope, the scope is opened after the
  // first character test and what the failed attempt linked is released, as
  // peg::detail::attempt does.
  std::int64_t compile_rule(std::uint32_t index) {
    return write(true, [&](std::uint32_t fail) { rule_call(index, fail, 0, 0); });
  }

  // The code of the instructions in sequence, then `succeed`; its entry, or -1 where it nests
  // deeper than fast_program::scan_slots (nothing is written then).
  std::int64_t compile(const std::uint32_t* elements, std::uint32_t count) {
    return write(false, [&](std::uint32_t fail) {
      for (std::uint32_t e = 0; e < count; ++e) {
        element(elements[e], fail, 0);
      }
    });
  }

 private:
  // Writes the code that `body` gives (its failures go to the label it is handed), then
  // `succeed`, and the failure's landing, `fail`; the entry, or -1 with nothing written where the
  // code does not fit.
  template <class Body>
  std::int64_t write(bool rule_code, const Body& body) {
    const std::size_t code_size = p_.scan_code.size();
    const std::size_t table_size = p_.scan_tables.size();
    labels_.clear();
    fits_ = true;
    rule_code_ = rule_code;
    code_start_ = code_size;
    const std::uint32_t fail = new_label(fast_program::scan_slots);
    body(fail);
    emit({scan_kind::succeed});
    place(fail);
    emit({scan_kind::fail});
    rule_code_ = false;
    if (!fits_) {
      p_.scan_code.resize(code_size);
      p_.scan_tables.resize(table_size);
      return -1;
    }
    finish(code_size, table_size);
    return static_cast<std::int64_t>(code_size);
  }

  struct label {
    std::uint32_t pc = 0;
    unsigned slot = 0;  // of a failure's target
  };
  static constexpr std::uint32_t after_this = ~std::uint32_t{0};  // next: the op that follows
  static constexpr std::size_t max_code = std::size_t{1} << 14;

  std::uint32_t new_label(unsigned slot = 0) {
    labels_.push_back({0, slot});
    return static_cast<std::uint32_t>(labels_.size() - 1);
  }
  void place(std::uint32_t label) {
    labels_[label].pc = static_cast<std::uint32_t>(p_.scan_code.size());
  }
  // Appends an op that goes on to the op after it, or, given `to`, to that label.
  void emit(scan_op op, std::uint32_t to = after_this) {
    // Calls written in place could make the code grow without bound: past this a scanner is
    // not written.
    if (p_.scan_code.size() - code_start_ >= max_code) {
      fits_ = false;
      return;
    }
    if (op.kind != scan_kind::jump) {
      op.next = to;
    }
    p_.scan_code.push_back(op);
  }
  // Appends an op of that kind on slot `slot` and argument `arg`.
  void emit_slot(scan_kind kind, unsigned slot, std::uint32_t arg = 0, std::uint32_t count = 0,
                 std::uint32_t to = after_this) {
    if (slot >= fast_program::scan_slots) {
      fits_ = false;
      return;
    }
    emit({kind, static_cast<std::uint8_t>(slot), 0, arg, count}, to);
  }
  // A label for the code that a failure inside a construct goes to before the construct's own
  // failure target `fail`: the cursor is put back where `fail` expects it.
  std::uint32_t landing_for(std::uint32_t fail) { return new_label(labels_[fail].slot); }
  // Places the code of a landing out of the straight path: what follows it runs from `after`.
  template <class Code>
  void out_of_line(std::uint32_t landing, Code code) {
    const std::uint32_t after = new_label();
    jump(after);
    place(landing);
    code();
    place(after);
  }

  // A call of rule `index` in a rule's code, counting `count` rule runs: in a tree build, its
  // node around its body (released when the body fails), or its leaf after it; in a recognizer,
  // its body.
  void rule_call(std::uint32_t index, std::uint32_t fail, unsigned depth, std::uint32_t count) {
    const rule& r = g_.rules[index];
    const std::uint32_t body = p_.bodies[index];
    if (calls_ || r.kind == rule_kind::plain) {
      if (count != 0) {
        emit({scan_kind::count});
      }
      element(body, fail, depth);
      return;
    }
    if (r.kind == rule_kind::leaf) {
      emit_slot(scan_kind::leaf_open, depth, 0, count);
      element(body, fail, depth + 1);
      emit_slot(scan_kind::leaf_close, depth, index);
      return;
    }
    const std::uint32_t failed = landing_for(fail);
    emit_slot(scan_kind::node_open, depth, index, count);
    element(body, failed, depth + 1);
    emit_slot(scan_kind::node_close, depth, index);
    out_of_line(failed, [&] { emit_slot(scan_kind::node_fail, depth, 0, 0, fail); });
  }

  // An instruction whose failure the construct absorbs: in a tree build, in a rollback scope
  // where the instruction has one and can link nodes.
  void attempt(std::uint32_t index, std::uint32_t fail, unsigned depth) {
    const fast_op& f = ops_[index];
    if (calls_ || !f.rollback || pure_(index)) {
      element(index, fail, depth);
      return;
    }
    if (f.first_test >= 0) {
      emit({scan_kind::probe, 0, 0, static_cast<std::uint32_t>(f.first_test)}, after_this);
      p_.scan_code.back().fail = fail;
    }
    const std::uint32_t failed = landing_for(fail);
    emit_slot(scan_kind::scope_open, depth);
    element(index, failed, depth + 1);
    out_of_line(failed, [&] { emit_slot(scan_kind::release, depth, 0, 0, fail); });
  }
  void test(scan_kind kind, const fast_op& f, std::uint32_t fail) {
    emit({kind, 0, 0, f.first, f.count, 0, fail});
  }
  void jump(std::uint32_t label) { emit({scan_kind::jump, 0, 0, 0, 0, label}); }
  void mark(unsigned slot) { emit({scan_kind::mark, static_cast<std::uint8_t>(slot)}); }
  void restore(unsigned slot) { emit({scan_kind::restore, static_cast<std::uint8_t>(slot)}); }

  // Code that matches instruction `index` or goes to label `fail`, using slots from `depth` on.
  void element(std::uint32_t index, std::uint32_t fail, unsigned depth) {
    const fast_op& f = ops_[index];
    const bool nests = f.kind == fast_kind::choice || f.kind == fast_kind::star ||
                       f.kind == fast_kind::plus || f.kind == fast_kind::optional ||
                       f.kind == fast_kind::at || f.kind == fast_kind::not_at;
    if (nests && depth >= fast_program::scan_slots) {
      fits_ = false;
      return;
    }
    if (is_terminal(f.kind) && f.kind != fast_kind::scan) {
      return test(terminal_tests[static_cast<std::size_t>(f.kind)], f, fail);
    }
    switch (f.kind) {
      case fast_kind::sequence:
        for (std::uint32_t e = 0; e < f.count; ++e) {
          element(p_.operands[f.first + e], fail, depth);
        }
        return;
      case fast_kind::choice:
        return choice(f, fail, depth);
      case fast_kind::plus:
        element(f.first, fail, depth);
        [[fallthrough]];
      case fast_kind::star: {
        // again: mark; the operand, failing to `done` restored; back to again. done:
        const std::uint32_t again = new_label();
        const std::uint32_t done = new_label(depth);
        place(again);
        mark(depth);
        attempt(f.first, done, depth + 1);
        jump(again);
        place(done);
        return;
      }
      case fast_kind::optional: {
        const std::uint32_t after = new_label(depth);
        mark(depth);
        attempt(f.first, after, depth + 1);
        place(after);
        return;
      }
      case fast_kind::at:
      case fast_kind::not_at:
        return look_ahead(f, fail, depth);
      case fast_kind::rule_call:
        // A recognizer's call of a rule with a node: counted, then its body in place; in a
        // rule's code for a tree build, the node or the leaf too.
        if (!calls_ && !rule_code_) {
          fits_ = false;
          return;
        }
        rule_call(f.first, fail, depth, 1);
        return;
      case fast_kind::recursion:
        if (!rule_code_) {
          fits_ = false;  // not pure
          return;
        }
        call(f.first, fail);
        return;
      default:
        fits_ = false;  // not pure
        return;
    }
  }

  // A recursion point of rule `index`, with its body's first character test.
  void call(std::uint32_t index, std::uint32_t fail) {
    scan_op op{scan_kind::call, 0, 0, index, 0, 0, fail};
    const std::int32_t test = ops_[p_.bodies[index]].first_test;
    if (test >= 0) {
      const fast_op& t = ops_[static_cast<std::size_t>(test)];
      op.count = t.kind == fast_kind::byte_class ? 1 : 2;
      op.pre_class = t.kind == fast_kind::byte_class ? t.first : static_cast<std::uint32_t>(test);
    }
    emit(op);
  }

  // `&e` and `!e`: the cursor goes back to where the look-ahead began; in a tree build, what the
  // operand linked is released whether it matched or not.
  void look_ahead(const fast_op& f, std::uint32_t fail, unsigned depth) {
    const bool at = f.kind == fast_kind::at;
    if (calls_ || !f.links || pure_(f.first)) {
      mark(depth);
      if (at) {
        element(f.first, fail, depth + 1);
        restore(depth);
        return;
      }
      const std::uint32_t absent = new_label(depth);
      element(f.first, absent, depth + 1);
      jump(fail_landing(fail));
      place(absent);
      return;
    }
    const std::uint32_t missed = new_label(depth);
    mark(depth);
    emit_slot(scan_kind::scope_open, depth);
    element(f.first, missed, depth + 1);
    emit_slot(scan_kind::release, depth);
    if (at) {
      restore(depth);
      out_of_line(missed, [&] {
        emit_slot(scan_kind::release, depth);
        jump(fail_landing(fail));
      });
      return;
    }
    jump(fail_landing(fail));
    place(missed);
    emit_slot(scan_kind::release, depth);
  }

  // A label whose code goes to `fail` as a failure does, for the places that go there without a
  // failing test (a dispatch that no alternative can take, a look-ahead whose operand matched).
  std::uint32_t fail_landing(std::uint32_t fail) {
    const std::uint32_t landing = new_label();
    const std::uint32_t skip = new_label();
    jump(skip);
    place(landing);
    emit({scan_kind::restore, static_cast<std::uint8_t>(labels_[fail].slot)});
    jump(fail);
    place(skip);
    return landing;
  }

  // The dispatch (or a mark); each alternative, then to `after`, or failing restored to the
  // next; the last alternative fails to `fail`. The dispatch goes to the first alternative that
  // can begin with the byte under the cursor (the ones before it fail there with no effect but
  // the verdict), or to `fail` where none can.
  void choice(const fast_op& f, std::uint32_t fail, unsigned depth) {
    const std::uint32_t after = new_label();
    std::vector<byte_set> firsts;
    for (std::uint32_t e = 0; e < f.count; ++e) {
      firsts.push_back(first_bytes(p_, ops_, g_, p_.operands[f.first + e]));
    }
    std::vector<std::uint32_t> entries(f.count);
    for (std::uint32_t e = 0; e < f.count; ++e) {
      entries[e] = new_label();
    }
    std::array<std::uint32_t, 256> entry_of{};
    bool useful = false;
    bool none = false;
    for (unsigned c = 0; c < 256; ++c) {
      std::uint32_t e = 0;
      while (e < f.count && !contains(firsts[e], static_cast<unsigned char>(c))) {
        ++e;
      }
      entry_of[c] = e < f.count ? entries[e] : 0;
      useful = useful || e != 0;
      none = none || e == f.count;
    }
    if (useful) {
      if (none) {
        const std::uint32_t landing = fail_landing(fail);
        for (std::uint32_t& target : entry_of) {
          target = target == 0 ? landing : target;
        }
      }
      emit({scan_kind::dispatch, static_cast<std::uint8_t>(depth), 0,
            static_cast<std::uint32_t>(p_.scan_tables.size())});
      p_.scan_tables.push_back(entry_of);
    } else {
      mark(depth);
    }
    for (std::uint32_t e = 0; e < f.count; ++e) {
      place(entries[e]);
      const bool last = e + 1 == f.count;
      const std::uint32_t next = last ? fail : new_label(depth);
      if (last) {
        element(p_.operands[f.first + e], next, depth + 1);
      } else {
        attempt(p_.operands[f.first + e], next, depth + 1);
      }
      if (!last) {
        jump(after);
        place(next);
      }
    }
    place(after);
  }

  // Labels to code indices, in the code written from `code_size` on and in its tables, each
  // target past the jumps it lands on.
  void finish(std::size_t code_size, std::size_t table_size) {
    std::vector<scan_op>& code = p_.scan_code;
    for (std::size_t i = code_size; i < code.size(); ++i) {
      scan_op& op = code[i];
      // The last ops end the scanner and go nowhere; every other op has one after it.
      const bool ends = op.kind == scan_kind::succeed || op.kind == scan_kind::fail;
      op.next = ends                    ? static_cast<std::uint32_t>(i)
                : op.next == after_this ? static_cast<std::uint32_t>(i + 1)
                                        : labels_[op.next].pc;
      op.fail_slot = static_cast<std::uint8_t>(labels_[op.fail].slot);
      op.fail = labels_[op.fail].pc;
    }
    for (std::size_t t = table_size; t < p_.scan_tables.size(); ++t) {
      for (std::uint32_t& target : p_.scan_tables[t]) {
        target = labels_[target].pc;
      }
    }
    const auto past_jumps = [&code](std::uint32_t pc) {
      while (code[pc].kind == scan_kind::jump) {
        pc = code[pc].next;
      }
      return pc;
    };
    for (std::size_t i = code_size; i < code.size(); ++i) {
      code[i].next = past_jumps(code[i].next);
      code[i].fail = past_jumps(code[i].fail);
    }
    for (std::size_t t = table_size; t < p_.scan_tables.size(); ++t) {
      for (std::uint32_t& target : p_.scan_tables[t]) {
        target = past_jumps(target);
      }
    }
  }

  fast_program& p_;
  const grammar& g_;
  const std::vector<fast_op>& ops_;
  bool calls_;
  purity& pure_;
  bool rule_code_ = false;  // writing a rule's code, where any instruction may occur
  std::vector<label> labels_;
  std::size_t code_start_ = 0;
  bool fits_ = true;
};

// The kinds of op that a prefix (scan_prefix) can be fused into, and those of them that cannot
// fail (a test fused into one of them fails to the test's own target).
bool takes_prefix(scan_kind kind) {
  switch (kind) {
    case scan_kind::byte_class:
    case scan_kind::class_run:
    case scan_kind::class_star:
    case scan_kind::class_opt:
    case scan_kind::class_seq:
    case scan_kind::literal:
    case scan_kind::at_class:
    case scan_kind::dispatch:
    case scan_kind::leaf_close:
    case scan_kind::succeed:
      return true;
    default:
      return false;
  }
}

bool cannot_fail(scan_kind kind) {
  return kind == scan_kind::class_star || kind == scan_kind::class_opt ||
         kind == scan_kind::dispatch || kind == scan_kind::leaf_close || kind == scan_kind::succeed;
}

// Fuses each op that does its work and goes on to one op (a mark, a leaf's start, a class run
// that cannot fail, a one-byte test, a mark and then an optional byte) with that op, where the
// latter takes a prefix: the op becomes a copy of the one it goes on to, with the prefix. The ops
// it went on to stay for the other ops that go to them. Then sets every op's entry.
void fuse(std::vector<scan_op>& code) {
  const std::vector<scan_op> written = code;
  const auto marks = [](const scan_op& o) {
    return o.kind == scan_kind::mark || o.kind == scan_kind::leaf_open ||
           o.kind == scan_kind::count;
  };
  // The slot that a fused mark takes the cursor into, and the rule runs it counts.
  const auto mark_slot = [](const scan_op& o) {
    return o.kind == scan_kind::count ? static_cast<std::uint8_t>(fast_program::scratch_slot)
                                      : o.slot;
  };
  const auto mark_count = [](const scan_op& o) -> std::uint32_t {
    return o.kind == scan_kind::leaf_open ? o.count : o.kind == scan_kind::count ? 1 : 0;
  };
  for (std::size_t i = 0; i < written.size(); ++i) {
    const scan_op& o = written[i];
    const scan_op& then = written[o.next];
    scan_op fused;
    if (marks(o) && then.kind == scan_kind::class_opt && takes_prefix(written[then.next].kind)) {
      fused = written[then.next];
      fused.prefix = scan_prefix::mark_opt;
      fused.pre_class = then.arg;
      fused.pre_slot = mark_slot(o);
      fused.pre_count = mark_count(o);
    } else if (marks(o) && takes_prefix(then.kind)) {
      fused = then;
      fused.prefix = scan_prefix::mark;
    } else if (o.kind == scan_kind::class_star && marks(then) &&
               takes_prefix(written[then.next].kind)) {
      fused = written[then.next];
      fused.prefix = scan_prefix::star_mark;
      fused.pre_class = o.arg;
      fused.pre_slot = mark_slot(then);
      fused.pre_count = mark_count(then);
    } else if (o.kind == scan_kind::class_star && takes_prefix(then.kind)) {
      fused = then;
      fused.prefix = scan_prefix::star;
      fused.pre_class = o.arg;
    } else if (o.kind == scan_kind::class_opt && takes_prefix(then.kind)) {
      fused = then;
      fused.prefix = scan_prefix::opt;
      fused.pre_class = o.arg;
    } else if ((o.kind == scan_kind::byte_class || o.kind == scan_kind::at_class) &&
               takes_prefix(then.kind) &&
               (cannot_fail(then.kind) || (then.fail == o.fail && then.fail_slot == o.fail_slot))) {
      fused = then;
      fused.prefix = o.kind == scan_kind::byte_class ? scan_prefix::test : scan_prefix::at;
      fused.pre_class = o.arg;
      fused.fail = o.fail;
      fused.fail_slot = o.fail_slot;
    } else {
      continue;
    }
    if (fused.prefix == scan_prefix::mark) {
      fused.pre_slot = mark_slot(o);
      fused.pre_count = mark_count(o);
    }
    code[i] = fused;
  }
  for (scan_op& o : code) {
    o.entry = static_cast<std::uint8_t>(static_cast<std::size_t>(o.prefix) * scan_kinds +
                                        static_cast<std::size_t>(o.kind));
  }
}

// Pure instructions that are not terminals become scanners where something else than a pure
// instruction runs them (a rule's body, an operand of an instruction that is not pure), and
// in a sequence that is not pure, each stretch of two or more pure elements becomes one
// scanner. A scanner drops its rollback scope: it links nothing, so the scope has nothing to
// release.
void make_scanners(fast_program& p, const grammar& g, bool recognizer) {
  const std::vector<fast_op> ops = p.ops;
  purity pure(ops, p.operands, p.bodies, recognizer);
  scan_compiler compiler(p, g, ops, recognizer, pure);
  // The rules' code, for the entry rule and the rules that recursion points call.
  p.rule_code.assign(g.rules.size(), -1);
  std::vector<std::uint8_t> coded(g.rules.size(), 0);
  coded[0] = 1;
  for (const fast_op& f : ops) {
    if (f.kind == fast_kind::recursion) {
      coded[f.first] = 1;
    }
  }
  for (std::uint32_t r = 0; r < g.rules.size(); ++r) {
    if (coded[r] == 0) {
      continue;
    }
    p.rule_code[r] = compiler.compile_rule(r);
    if (p.rule_code[r] < 0) {
      p.rule_code.clear();
      break;
    }
  }
  std::vector<std::uint8_t> done(ops.size(), 0);
  const auto convert = [&](std::uint32_t index, const auto& self) -> void {
    if (done[index] != 0 || is_terminal(ops[index].kind)) {
      return;
    }
    done[index] = 1;
    if (!pure(index)) {
      return;  // its operands are visited as every instruction's are
    }
    const std::int64_t entry = compiler.compile(&index, 1);
    if (entry >= 0) {
      fast_op& f = p.ops[index];
      f.kind = fast_kind::scan;
      f.first = static_cast<std::uint32_t>(entry);
      f.count = 0;
      f.rollback = false;
      return;
    }
    const fast_op& f = ops[index];
    if (f.kind == fast_kind::sequence || f.kind == fast_kind::choice) {
      for (std::uint32_t e = 0; e < f.count; ++e) {
        self(p.operands[f.first + e], self);
      }
    } else {
      self(f.first, self);
    }
  };
  for (const std::uint32_t body : p.bodies) {
    convert(body, convert);
  }
  for (std::uint32_t i = 0; i < ops.size(); ++i) {
    const fast_op& f = ops[i];
    if (pure(i)) {
      continue;
    }
    switch (f.kind) {
      case fast_kind::sequence:
      case fast_kind::choice:
        for (std::uint32_t e = 0; e < f.count; ++e) {
          convert(p.operands[f.first + e], convert);
        }
        break;
      case fast_kind::star:
      case fast_kind::plus:
      case fast_kind::optional:
      case fast_kind::at:
      case fast_kind::not_at:
        convert(f.first, convert);
        break;
      default:
        break;
    }
  }
  // Stretches of pure elements in sequences that are not pure, read from the operands as they
  // were (`ops`, and operands of the original sequence which later conversions do not touch).
  for (std::uint32_t i = 0; i < ops.size(); ++i) {
    const fast_op& f = ops[i];
    if (f.kind != fast_kind::sequence || pure(i)) {
      continue;
    }
    std::vector<std::uint32_t> elements;
    bool grouped = false;
    for (std::uint32_t e = 0; e < f.count;) {
      std::uint32_t stretch = e;
      while (stretch < f.count && pure(p.operands[f.first + stretch])) {
        ++stretch;
      }
      if (stretch - e >= 2) {
        const std::int64_t entry = compiler.compile(&p.operands[f.first + e], stretch - e);
        if (entry >= 0) {
          fast_op scanner;
          scanner.kind = fast_kind::scan;
          scanner.first = static_cast<std::uint32_t>(entry);
          elements.push_back(static_cast<std::uint32_t>(p.ops.size()));
          p.ops.push_back(scanner);
          grouped = true;
          e = stretch;
          continue;
        }
      }
      if (stretch == e) {
        elements.push_back(p.operands[f.first + e]);
        ++e;
      } else {
        for (; e < stretch; ++e) {
          elements.push_back(p.operands[f.first + e]);
        }
      }
    }
    if (grouped) {
      p.ops[i].first = static_cast<std::uint32_t>(p.operands.size());
      p.ops[i].count = static_cast<std::uint32_t>(elements.size());
      p.operands.insert(p.operands.end(), elements.begin(), elements.end());
    }
  }
  fuse(p.scan_code);
}

}  // namespace

void compile_fast(grammar& g) {
  fast_program p;
  p.classes.reserve(g.classes.size());
  for (const byte_set& set : g.classes) {
    p.classes.push_back(make_class(set));
  }
  // A call of a rule without a node that is not a recursion point runs the rule's body in place,
  // counting nothing: its instruction has the properties, the first character test and the skip
  // of that body, so a reference to it can name the body. Every cycle of calls holds a
  // recursion point, so the chain ends.
  const auto resolve = [&g](std::uint32_t index) {
    while (g.ops[index].kind == op_kind::call && !g.ops[index].counts_depth &&
           g.rules[g.ops[index].first].kind == rule_kind::plain) {
      index = g.rules[g.ops[index].first].body;
    }
    return index;
  };
  p.ops.resize(g.ops.size());
  for (std::uint32_t i = 0; i < g.ops.size(); ++i) {
    const op& o = g.ops[i];
    fast_op& f = p.ops[i];
    f.rollback = o.rollback;
    f.first_test = o.first_test;
    f.skip = o.skip_unless;
    f.first = o.first;
    f.count = o.count;
    switch (o.kind) {
      case op_kind::sequence:
      case op_kind::choice:
        f.kind = o.kind == op_kind::sequence ? fast_kind::sequence : fast_kind::choice;
        f.first = static_cast<std::uint32_t>(p.operands.size());
        for (std::uint32_t e = 0; e < o.count; ++e) {
          p.operands.push_back(resolve(g.operands[o.first + e]));
        }
        break;
      case op_kind::star:
      case op_kind::plus:
      case op_kind::optional:
      case op_kind::at:
      case op_kind::not_at:
        f.kind = o.kind == op_kind::star       ? fast_kind::star
                 : o.kind == op_kind::plus     ? fast_kind::plus
                 : o.kind == op_kind::optional ? fast_kind::optional
                 : o.kind == op_kind::at       ? fast_kind::at
                                               : fast_kind::not_at;
        f.first = resolve(o.first);
        f.links = g.ops[o.first].props.links;
        break;
      case op_kind::literal:
        f.kind = fast_kind::literal;
        break;
      case op_kind::byte_class:
        f.kind = fast_kind::byte_class;
        break;
      case op_kind::class_run:
        f.kind = fast_kind::class_run;
        break;
      case op_kind::class_star:
        f.kind = fast_kind::class_star;
        break;
      case op_kind::any:
        f.kind = fast_kind::any;
        break;
      case op_kind::end:
        f.kind = fast_kind::end;
        break;
      case op_kind::call:
        f.kind = o.counts_depth ? fast_kind::recursion : fast_kind::rule_call;
        break;
    }
  }
  // Classes under repetitions, options and look-aheads, and sequences of classes. A class fails
  // without acquiring a node or counting anything and never runs in a rollback scope, so an
  // attempt of it is its test: `c?` is one test that cannot fail, `c*` and `c+` are runs, and
  // `&c` and `!c` test the byte under the cursor.
  for (bool changed = true; changed;) {
    changed = false;
    for (fast_op& f : p.ops) {
      const auto become = [&](fast_kind kind, std::uint32_t cls) {
        f.kind = kind;
        f.first = cls;
        changed = true;
      };
      switch (f.kind) {
        case fast_kind::optional: {
          const fast_op inner = p.ops[f.first];
          if (is_class(inner.kind)) {
            become(fast_kind::class_opt, inner.first);
          } else if (inner.kind == fast_kind::class_run || inner.kind == fast_kind::class_star) {
            become(fast_kind::class_star, inner.first);
          }
          break;
        }
        case fast_kind::star: {
          const fast_op inner = p.ops[f.first];
          if (is_class(inner.kind) || inner.kind == fast_kind::class_run) {
            become(fast_kind::class_star, inner.first);
          }
          break;
        }
        case fast_kind::plus: {
          const fast_op inner = p.ops[f.first];
          if (is_class(inner.kind) || inner.kind == fast_kind::class_run) {
            become(fast_kind::class_run, inner.first);
          }
          break;
        }
        case fast_kind::at:
        case fast_kind::not_at: {
          const fast_op inner = p.ops[f.first];
          if (is_class(inner.kind)) {
            become(f.kind == fast_kind::at ? fast_kind::at_class : fast_kind::not_class,
                   inner.first);
          }
          break;
        }
        case fast_kind::sequence: {
          bool classes = true;
          for (std::uint32_t e = 0; e < f.count && classes; ++e) {
            classes = is_class(p.ops[p.operands[f.first + e]].kind);
          }
          if (classes) {
            const auto first = static_cast<std::uint32_t>(p.operands.size());
            for (std::uint32_t e = 0; e < f.count; ++e) {
              p.operands.push_back(p.ops[p.operands[f.first + e]].first);
            }
            become(fast_kind::class_seq, first);
          }
          break;
        }
        default:
          break;
      }
    }
  }
  fuse_utf8_runs(p, g);
  // The instructions of calls that now have no reference, as their bodies.
  for (std::uint32_t i = 0; i < g.ops.size(); ++i) {
    if (resolve(i) != i) {
      p.ops[i] = p.ops[resolve(i)];
    }
  }
  // The choices' tables. An alternative can begin with a byte unless its first test is a class
  // without the byte (a terminal fails there with no effect) or its skip says it fails there
  // cleanly, as op::skip_unless does: skipping the alternatives that cannot begin with the byte
  // under the cursor is what trying each of them would do.
  const auto can_begin = [&p, &g](const fast_op& a, unsigned c) {
    if (a.skip >= 0 && p.classes[static_cast<std::size_t>(a.skip)].member[c] == 0) {
      return false;
    }
    switch (a.kind) {
      case fast_kind::byte_class:
      case fast_kind::class_run:
        return p.classes[a.first].member[c] != 0;
      case fast_kind::class_seq:
        return p.classes[p.operands[a.first]].member[c] != 0;
      case fast_kind::literal:
        return static_cast<unsigned char>(g.literals[a.first]) == c;
      case fast_kind::utf8_run:
        return peg::detail::utf8_leads[c].length != 0;
      default:
        return true;
    }
  };
  for (fast_op& f : p.ops) {
    if (f.kind != fast_kind::choice || f.count > 255) {
      continue;
    }
    std::array<std::uint8_t, 256> table{};
    bool useful = false;
    for (unsigned c = 0; c < 256; ++c) {
      std::uint32_t e = 0;
      while (e < f.count && !can_begin(p.ops[p.operands[f.first + e]], c)) {
        ++e;
      }
      table[c] = static_cast<std::uint8_t>(e);
      useful = useful || e != 0;
    }
    if (useful) {
      f.dispatch = static_cast<std::int32_t>(p.dispatch_tables.size());
      p.dispatch_tables.push_back(table);
    }
  }
  p.bodies.reserve(g.rules.size());
  for (const rule& r : g.rules) {
    p.bodies.push_back(resolve(r.body));
  }
  fast_program recognizer = p;
  make_scanners(p, g, false);
  make_scanners(recognizer, g, true);
  // A tree build's call of a leaf rule whose body is a scanner: the scanner, then the leaf.
  for (fast_op& f : p.ops) {
    if (f.kind == fast_kind::rule_call && g.rules[f.first].kind == rule_kind::leaf &&
        p.ops[p.bodies[f.first]].kind == fast_kind::scan) {
      f.count = f.first;
      f.first = p.ops[p.bodies[f.count]].first;
      f.kind = fast_kind::leaf_scan;
    }
  }
  g.fast = std::move(p);
  g.fast_recognizer = std::move(recognizer);
}

}  // namespace peg_trees::engine
