// The reader: parses a grammar text with the notation's compile-time grammar, turns its parse
// tree into instructions, and runs the load-time checks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/grammar.hpp"
#include "notation.hpp"
#include "peg/error_report.hpp"
#include "peg/parse.hpp"
#include "peg/tree_context.hpp"
#include "program.hpp"

namespace peg_trees::engine {

// Linear search in definition order, so the first of two rules with the same name would win. The
// pointer goes into rules and holds only while that vector is left unchanged; an unknown name
// gives nullptr.
const rule* grammar::find(std::string_view name) const {
  for (const rule& r : rules) {
    if (r.name == name) {
      return &r;
    }
  }
  return nullptr;
}

namespace {

namespace n = notation;

// Expects a hex digit: whatever is neither a decimal digit nor a lower-case letter is taken as 'A'
// to 'F', with no check of its own.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return c - 'A' + 10;
}

// One character of a literal or a class, escapes decoded; `at` moves past it. The notation's
// grammar has checked the escape's form.
unsigned char decode_char(const char*& at) {
  if (*at != '\\') {
    return static_cast<unsigned char>(*at++);
  }
  ++at;
  const char c = *at++;
  // An escape other than n, r, t and x stands for the character after the backslash, which is how
  // a quote, a bracket or the backslash itself is written.
  switch (c) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'x': {
      // Two digits are read without a bounds check, relying on the form checked by the notation's
      // grammar. For example \x41 gives 4 * 16 + 1 = 65, the letter A.
      const int value = hex_value(at[0]) * 16 + hex_value(at[1]);
      at += 2;
      return static_cast<unsigned char>(value);
    }
    default:
      return static_cast<unsigned char>(c);
  }
}

// The set is an array of 64-bit words: the upper bits of the byte pick the word, the low six bits
// the bit in it. For 'a', which is 97, that is word 1 and bit 33.
void add_byte(byte_set& set, unsigned char c) {
  set[c >> 6U] |= std::uint64_t{1} << (c & 63U);
}

// Turns the parse tree into the grammar's flat tables. read() comes first; the load-time passes
// then work in place through loaded(), and take() moves the grammar out at the end, after which
// loaded() must not be relied on. Diagnostics go straight into the caller's result, so errors from
// reading and from the later checks add up in one list.
class reader {
 public:
  explicit reader(std::string_view text, load_result& result) : text_(text), result_(result) {}

  // Works in three passes: heads, bodies, references. A body may call a rule defined further down,
  // so its calls are emitted without a target and patched once the bodies of the whole grammar are
  // built.
  void read(const peg::tree_node* first) {
    std::map<std::string, std::uint32_t, std::less<>> by_name;
    // First the rules' heads, so that references find their rules in any order.
    std::vector<const peg::tree_node*> bodies;
    for (const peg::tree_node* def = first; def != nullptr; def = def->next) {
      rule r;
      const peg::tree_node* part = def->child;
      if (part->id == n::kind_id) {
        // The node's text is "leaf", or a four-letter word that may be followed by one separator
        // and a shape name.
        const std::string_view kind(part->begin, static_cast<std::size_t>(part->end - part->begin));
        if (kind == "leaf") {
          r.kind = rule_kind::leaf;
        } else {
          r.kind = rule_kind::node;
          r.shape_given = kind.size() > 4;
          // The shape starts at position 5. The min keeps substr within bounds for the bare
          // four-letter form, which gives an empty shape and so falls through to fold; shape_given
          // tells that default from a fold that was written out.
          const std::string_view shape = kind.substr(std::min<std::size_t>(5, kind.size()));
          r.shape = shape == "keep"         ? tree_shape::keep
                    : shape == "splice"     ? tree_shape::splice
                    : shape == "drop-empty" ? tree_shape::drop_empty
                                            : tree_shape::fold;
        }
        part = part->next;
      }
      r.name.assign(part->begin, part->end);
      r.offset = offset(part->begin);
      part = part->next;
      if (part->id == n::display_id) {
        r.has_display = true;
        // The first and last characters of the node are its delimiters, so decoding runs strictly
        // between them.
        const char* at = part->begin + 1;
        while (at < part->end - 1) {
          r.display += static_cast<char>(decode_char(at));
        }
        part = part->next;
      }
      // The id is the rule's position in rules, and by_name stores the same number. Both are taken
      // before the push_back below.
      r.id = static_cast<peg::rule_id>(g_.rules.size());
      // emplace keeps the earlier entry, so references to a duplicated name resolve to the first
      // definition. The second rule is still stored, which keeps rules and bodies in step for the
      // next loop.
      if (!by_name.emplace(r.name, static_cast<std::uint32_t>(g_.rules.size())).second) {
        error(r.offset, "rule '" + r.name + "' is defined twice");
      }
      g_.rules.push_back(std::move(r));
      bodies.push_back(part);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      g_.rules[i].body = build(bodies[i]);
    }
    for (const auto& [index, name] : references_) {
      const auto found = by_name.find(name);
      if (found == by_name.end()) {
        // The call keeps no valid target here. The error makes load() stop before a pass follows
        // calls.
        error(g_.ops[index].offset, "undefined rule '" + name + "'");
      } else {
        g_.ops[index].first = found->second;
      }
    }
    g_.text_size = text_.size();
  }

  grammar take() { return std::move(g_); }
  // Warnings do not count as failure. The list is scanned afresh at each call, so the answer
  // covers errors added by the checks that run after read().
  [[nodiscard]] bool failed() const {
    return std::any_of(result_.diagnostics.begin(), result_.diagnostics.end(),
                       [](const diagnostic& d) { return d.level == diagnostic::severity::error; });
  }
  grammar& loaded() { return g_; }

  void error(std::size_t at, std::string message) {
    result_.diagnostics.push_back({diagnostic::severity::error, at, std::move(message)});
  }
  void warning(std::size_t at, std::string message) {
    result_.diagnostics.push_back({diagnostic::severity::warning, at, std::move(message)});
  }

 private:
  // The pointer must lie within text_, as those of the parse tree's nodes do; offsets stored in
  // rules and instructions are distances from the start of the text.
  std::uint32_t offset(const char* at) const {
    return static_cast<std::uint32_t>(at - text_.data());
  }

  // Appends the instruction and returns its index. Operands are added before their user, which
  // gives the order that compute_properties relies on. Keep indices rather than references to
  // elements of ops across this call, since the vector may reallocate.
  std::uint32_t add(op o) {
    g_.ops.push_back(o);
    return static_cast<std::uint32_t>(g_.ops.size() - 1);
  }

  std::uint32_t add_class(const byte_set& set, const char* at) {
    g_.classes.push_back(set);
    op o;
    o.kind = op_kind::byte_class;
    o.first = static_cast<std::uint32_t>(g_.classes.size() - 1);
    o.offset = offset(at);
    return add(o);
  }

  // A choice or a sequence node: its one element, or the combination of all.
  std::uint32_t build(const peg::tree_node* node) {
    // The indices are collected locally because building a child may append its own slice to
    // operands. Inserting them after the children are done keeps this node's slice contiguous, as
    // first and count require.
    std::vector<std::uint32_t> elements;
    for (const peg::tree_node* child = node->child; child != nullptr; child = child->next) {
      elements.push_back(node->id == n::choice_id ? build(child) : build_item(child));
    }
    // A single element needs no wrapper, so parentheses around one item and a choice with one
    // alternative leave no instruction of their own. With two calls at indices 0 and 1, a sequence
    // is added as instruction 2, with a slice of two operands.
    if (elements.size() == 1) {
      return elements.front();
    }
    op o;
    o.kind = node->id == n::choice_id ? op_kind::choice : op_kind::sequence;
    o.first = static_cast<std::uint32_t>(g_.operands.size());
    o.count = static_cast<std::uint32_t>(elements.size());
    o.offset = offset(node->begin);
    g_.operands.insert(g_.operands.end(), elements.begin(), elements.end());
    return add(o);
  }

  // The suffix is applied first and the prefix around it, so !a* is a not_at over a star over the
  // call.
  std::uint32_t build_item(const peg::tree_node* item) {
    const peg::tree_node* part = item->child;
    char prefix = '\0';
    if (part->id == n::prefix_id) {
      prefix = *part->begin;
      part = part->next;
    }
    const peg::tree_node* primary = part;
    const char suffix = primary->next != nullptr ? *primary->next->begin : '\0';
    // "Not any character" is the test for the end of the text and gets its own instruction. With a
    // suffix on the dot it is an ordinary predicate and takes the general path.
    if (prefix == '!' && suffix == 0 && primary->id == n::dot_id) {
      op o;
      o.kind = op_kind::end;
      o.offset = offset(item->begin);
      return add(o);
    }
    std::uint32_t index = build_primary(primary);
    if (suffix != 0) {
      const op_kind inner = g_.ops[index].kind;
      // A repeated class becomes one instruction by changing the kind in place, which is sound
      // because the class was just added and nothing else refers to it yet. Single-byte literals
      // arrive as classes too, so 'x'+ also becomes a class_run. An operand that already is a
      // class_run or class_star gets a separate repetition around it.
      if (inner == op_kind::byte_class && (suffix == '+' || suffix == '*')) {
        g_.ops[index].kind = suffix == '+' ? op_kind::class_run : op_kind::class_star;
        g_.ops[index].offset = offset(item->begin);
      } else {
        op o;
        o.kind = suffix == '*' ? op_kind::star : suffix == '+' ? op_kind::plus : op_kind::optional;
        o.first = index;
        // The offset is that of the suffix character, so an error about a repetition points at its
        // '*' or '+'.
        o.offset = offset(primary->next->begin);
        index = add(o);
      }
    }
    if (prefix != 0) {
      op o;
      o.kind = prefix == '&' ? op_kind::at : op_kind::not_at;
      o.first = index;
      o.offset = offset(item->begin);
      index = add(o);
    }
    return index;
  }

  std::uint32_t build_primary(const peg::tree_node* node) {
    switch (node->id) {
      case n::choice_id:
        return build(node);
      case n::reference_id: {
        op o;
        o.kind = op_kind::call;
        o.offset = offset(node->begin);
        // The target is left open and the index remembered with the name; read() fills in first
        // once the bodies are built.
        const std::uint32_t index = add(o);
        references_.emplace_back(index, std::string(node->begin, node->end));
        return index;
      }
      case n::dot_id: {
        op o;
        o.kind = op_kind::any;
        o.offset = offset(node->begin);
        return add(o);
      }
      case n::literal_id: {
        std::string bytes;
        const char* at = node->begin + 1;
        while (at < node->end - 1) {
          bytes += static_cast<char>(decode_char(at));
        }
        if (bytes.empty()) {
          error(offset(node->begin),
                "an empty literal matches the empty text: leave it out, or make the element "
                "around it optional");
        } else if (bytes.find('\0') != std::string::npos) {
          error(offset(node->begin), "a literal cannot hold the NUL byte");
        }
        // A literal of one byte is stored as a class with one member, so it can be merged with a
        // following '+' or '*' in build_item.
        if (bytes.size() == 1) {
          byte_set set{};
          add_byte(set, static_cast<unsigned char>(bytes[0]));
          return add_class(set, node->begin);
        }
        op o;
        o.kind = op_kind::literal;
        // The bytes of the literals lie end to end in one string, and first and count delimit this
        // one's part. If 3 bytes are stored already, "ab" gets first = 3 and count = 2.
        o.first = static_cast<std::uint32_t>(g_.literals.size());
        o.count = static_cast<std::uint32_t>(bytes.size());
        o.offset = offset(node->begin);
        g_.literals += bytes;
        return add(o);
      }
      default: {  // a class
        byte_set set{};
        const char* at = node->begin + 1;
        // Only a bare '^' right after the bracket negates; an escaped one starts with a backslash
        // here and is decoded as a member.
        const bool negated = *at == '^';
        if (negated) {
          ++at;
        }
        while (at < node->end - 1) {
          const unsigned char low = decode_char(at);
          unsigned char high = low;
          // A '-' makes a range only if another character follows it before the bracket. In [a-]
          // the dash is the last one, so the test fails and the next round adds it as a member.
          if (at + 1 < node->end - 1 && *at == '-') {
            ++at;
            high = decode_char(at);
            if (high < low) {
              error(offset(node->begin), "a range of the class ends below its start");
            }
          }
          // The counter is wider than a byte on purpose: an unsigned char would wrap from 255 to 0
          // and a range up to \xff would not end. A reversed range, reported above, adds nothing.
          for (unsigned c = low; c <= high; ++c) {
            add_byte(set, static_cast<unsigned char>(c));
          }
        }
        if (negated) {
          for (auto& word : set) {
            word = ~word;
          }
        }
        // This has to come after the negation, which would otherwise put the NUL into classes such
        // as [^a]. It also means a class that names only \x00 ends up empty and is reported below.
        set[0] &= ~std::uint64_t{1};  // the NUL is only the end of the text
        if (set == byte_set{}) {
          error(offset(node->begin), "the class matches no byte");
        }
        return add_class(set, node->begin);
      }
    }
  }

  // The text that the parse tree's nodes point into; offset() measures from its start.
  std::string_view text_;
  load_result& result_;
  grammar g_;
  // Calls waiting for their target: the instruction's index and a copy of the rule name it refers
  // to.
  std::vector<std::pair<std::uint32_t, std::string>> references_;
};

// The properties of every instruction and rule: the least fixed point over the rules, as the
// runtime computes them over a compiled grammar's types.
properties op_properties(const grammar& g, const op& o) {
  switch (o.kind) {
    case op_kind::literal:
    case op_kind::byte_class:
    case op_kind::class_run:
    case op_kind::any:
      return {false, true, false, false};
    case op_kind::class_star:
      return {true, false, false, false};
    case op_kind::end:
    case op_kind::at:
    case op_kind::not_at:
      return {true, true, false, false};
    case op_kind::star:
    case op_kind::optional:
      // A star or an optional cannot fail, so it has no failure that could leave nodes behind,
      // whatever its operand does.
      return {true, false, g.ops[o.first].props.links, false};
    case op_kind::plus:
      // A plus fails exactly when its first round fails, so the operand's properties carry over
      // unchanged.
      return g.ops[o.first].props;
    case op_kind::call: {
      const rule& r = g.rules[o.first];
      // A plain rule is transparent and passes on its body's properties. A leaf or node rule links
      // a node of its own, whatever its body links, and is taken to leave none behind when it
      // fails.
      if (r.kind == rule_kind::plain) {
        return r.props;
      }
      return {r.props.nullable, r.props.can_fail, true, false};
    }
    case op_kind::sequence: {
      properties result{true, false, false, false};
      for (std::uint32_t i = 0; i < o.count; ++i) {
        const properties& element = g.ops[g.operands[o.first + i]].props;
        // Nodes are left behind when an element that can fail comes after one that has linked
        // nodes. The test must read result.links before this element is merged in below: for two
        // node calls a b, the flag is set at b, not at a.
        result.leaves_nodes =
            result.leaves_nodes || element.leaves_nodes || (result.links && element.can_fail);
        result.nullable = result.nullable && element.nullable;
        result.can_fail = result.can_fail || element.can_fail;
        result.links = result.links || element.links;
      }
      return result;
    }
    case op_kind::choice: {
      properties result{false, true, false, false};
      for (std::uint32_t i = 0; i < o.count; ++i) {
        const properties& alternative = g.ops[g.operands[o.first + i]].props;
        result.nullable = result.nullable || alternative.nullable;
        // One alternative that cannot fail makes the whole choice unable to fail, hence the "and",
        // starting from true.
        result.can_fail = result.can_fail && alternative.can_fail;
        result.links = result.links || alternative.links;
      }
      // The choice as a whole fails through its last alternative, so only that one's leftovers
      // count here; the alternatives before it carry the flag on their own instructions.
      result.leaves_nodes = g.ops[g.operands[o.first + o.count - 1]].props.leaves_nodes;
      return result;
    }
  }
  return {};
}

bool same(const properties& a, const properties& b) {
  return a.nullable == b.nullable && a.can_fail == b.can_fail && a.links == b.links &&
         a.leaves_nodes == b.leaves_nodes;
}

// Starts with all flags false. The rules in op_properties can only turn flags on as their inputs
// turn on, so the values grow from round to round and the loop must end. Starting from true could
// keep a recursive rule nullable merely because it assumed so of itself.
void compute_properties(grammar& g) {
  for (op& o : g.ops) {
    o.props = {false, false, false, false};
  }
  for (rule& r : g.rules) {
    r.props = {false, false, false, false};
  }
  // Operands come before the instructions that use them, so one pass in order settles all but
  // the rules' cycles, which the outer loop repeats until nothing changes.
  for (bool changed = true; changed;) {
    changed = false;
    for (op& o : g.ops) {
      const properties next = op_properties(g, o);
      changed = changed || !same(next, o.props);
      // Stored at once, so users later in the same pass already see the new value.
      o.props = next;
    }
    for (rule& r : g.rules) {
      const properties& next = g.ops[r.body].props;
      changed = changed || !same(next, r.props);
      r.props = next;
    }
  }
}

// The rules that an instruction may call before it has consumed a byte, with the offset of
// each call.
void calls_at_start(const grammar& g, std::uint32_t index,
                    std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
  const op& o = g.ops[index];
  switch (o.kind) {
    case op_kind::call:
      out.emplace_back(o.first, o.offset);
      return;
    case op_kind::sequence:
      for (std::uint32_t i = 0; i < o.count; ++i) {
        const std::uint32_t element = g.operands[o.first + i];
        calls_at_start(g, element, out);
        // The element just visited consumes text on each match, so what follows it cannot run at
        // the start. Predicates are nullable and let the walk go on: in !a b both a and b count as
        // calls at the start.
        if (!g.ops[element].props.nullable) {
          return;
        }
      }
      return;
    default:
      // Every alternative, or the one operand, may run first.
      for_each_operand(g, index, [&](std::uint32_t operand) { calls_at_start(g, operand, out); });
      return;
  }
}

// Every rule called anywhere in an instruction.
void all_calls(const grammar& g, std::uint32_t index, std::vector<std::uint32_t>& calls,
               std::vector<std::uint32_t>& sites) {
  const op& o = g.ops[index];
  if (o.kind == op_kind::call) {
    calls.push_back(o.first);
    sites.push_back(index);
    return;
  }
  for_each_operand(g, index, [&](std::uint32_t operand) { all_calls(g, operand, calls, sites); });
}

void check_left_recursion(reader& in, const grammar& g) {
  const std::size_t count = g.rules.size();
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> edges(count);
  for (std::size_t r = 0; r < count; ++r) {
    calls_at_start(g, g.rules[r].body, edges[r]);
  }
  // Depth-first from each rule; a call back to a rule on the path closes a cycle, reported once
  // for the rule where the search met it first.
  std::vector<int> state(count, 0);  // 0 unseen, 1 on the path, 2 done
  std::vector<std::uint32_t> path;
  std::function<void(std::uint32_t)> visit = [&](std::uint32_t r) {
    state[r] = 1;
    path.push_back(r);
    // Each edge is a callee and the text offset of the call, which becomes the position of the
    // error.
    for (const auto& [target, site] : edges[r]) {
      if (state[target] == 1) {
        std::string cycle;
        // The path may begin with rules that merely lead into the cycle, so the message starts at
        // the target. With the path s, a, b and a call from b to a, it reads "a -> b -> a".
        const auto from = std::find(path.begin(), path.end(), target);
        for (auto it = from; it != path.end(); ++it) {
          cycle += g.rules[*it].name + " -> ";
        }
        cycle += g.rules[target].name;
        in.error(site, "left recursion: " + cycle +
                           " calls itself again before it consumes any text; write the "
                           "recursion as a repetition");
      } else if (state[target] == 0) {
        visit(target);
      }
    }
    path.pop_back();
    state[r] = 2;
  };
  for (std::uint32_t r = 0; r < count; ++r) {
    if (state[r] == 0) {
      visit(r);
    }
  }
}

void check_repetitions(reader& in, const grammar& g) {
  for (const op& o : g.ops) {
    // A class_star or class_run needs no check, since each round of it consumes a byte. The test
    // reads the operand's flag, so compute_properties must have run.
    if ((o.kind == op_kind::star || o.kind == op_kind::plus) && g.ops[o.first].props.nullable) {
      in.error(o.offset, std::string("the operand of '") + (o.kind == op_kind::star ? '*' : '+') +
                             "' can match the empty text, so the repetition would never end; "
                             "make the operand consume text and make the repetition optional "
                             "instead");
    }
  }
}

// The first rule with a node of its own that an instruction reaches through rules without.
const rule* node_reached(const grammar& g, std::uint32_t index, std::vector<bool>& seen) {
  std::vector<std::uint32_t> calls;
  std::vector<std::uint32_t> sites;
  all_calls(g, index, calls, sites);
  for (const std::uint32_t callee : calls) {
    const rule& r = g.rules[callee];
    if (r.kind != rule_kind::plain) {
      return &r;
    }
    if (!seen[callee]) {
      seen[callee] = true;
      if (const rule* inner = node_reached(g, r.body, seen)) {
        return inner;
      }
    }
  }
  return nullptr;
}

void check_leaves(reader& in, const grammar& g) {
  for (const rule& r : g.rules) {
    if (r.kind == rule_kind::leaf && g.ops[r.body].props.links) {
      std::vector<bool> seen(g.rules.size(), false);
      const rule* inner = node_reached(g, r.body, seen);
      in.error(r.offset, "the body of leaf '" + r.name + "' builds nodes" +
                             (inner != nullptr ? " (through '" + inner->name + "')" : "") +
                             ", which would become the leaf's siblings; make it a node, or "
                             "make the rules it uses plain");
    }
  }
}

// The recursion points, where a compiled grammar would write peg::outlined: each counts one
// level of the depth limit and makes its first character test before the call. Within each
// group of mutually recursive rules, the calls of the group's heads: the first rules with a node
// of their own that the group's entrances lead to (a parenthesised `expr`; JSON's `object` and
// `array`, entered through the plain `value`). So the levels count nested nodes, as a grammar
// written in C++ counts them. Cycles through no head (recursion through plain rules alone) are
// broken where a walk from the entry rule meets a rule it is still in. Unused rules are
// reported on the way.
void mark_recursion(reader& in, grammar& g) {
  const auto count = static_cast<std::uint32_t>(g.rules.size());
  std::vector<std::vector<std::uint32_t>> calls(count);
  std::vector<std::vector<std::uint32_t>> sites(count);
  for (std::uint32_t r = 0; r < count; ++r) {
    all_calls(g, g.rules[r].body, calls[r], sites[r]);
  }
  // The groups: strongly connected components (Tarjan), and whether each holds a cycle.
  std::vector<std::int32_t> group(count, -1);
  std::vector<bool> cyclic;
  {
    std::vector<std::int32_t> index(count, -1);
    std::vector<std::int32_t> low(count, 0);
    std::vector<bool> on_stack(count, false);
    std::vector<std::uint32_t> stack;
    std::int32_t next = 0;
    std::function<void(std::uint32_t)> connect = [&](std::uint32_t r) {
      index[r] = low[r] = next++;
      stack.push_back(r);
      on_stack[r] = true;
      for (const std::uint32_t t : calls[r]) {
        if (index[t] < 0) {
          connect(t);
          low[r] = std::min(low[r], low[t]);
        } else if (on_stack[t]) {
          low[r] = std::min(low[r], index[t]);
        }
      }
      // No rule reachable from r leads back above it on the stack, so r and what lies on top of it
      // form one complete group.
      if (low[r] == index[r]) {
        const auto id = static_cast<std::int32_t>(cyclic.size());
        std::size_t members = 0;
        std::uint32_t member = 0;
        do {
          member = stack.back();
          stack.pop_back();
          on_stack[member] = false;
          group[member] = id;
          ++members;
        } while (member != r);
        // A group of one is a cycle only if the rule calls itself; without this test each ordinary
        // rule would look recursive.
        const bool self_call = std::find(calls[r].begin(), calls[r].end(), r) != calls[r].end();
        cyclic.push_back(members > 1 || self_call);
      }
    };
    for (std::uint32_t r = 0; r < count; ++r) {
      if (index[r] < 0) {
        connect(r);
      }
    }
  }
  // The heads, found from every entrance of a cyclic group.
  std::vector<bool> head(count, false);
  std::vector<bool> walked(count, false);
  // Walks through plain rules inside the group and stops at the first leaf or node rule on each
  // way, so non-plain rules met only behind a head are not made heads by this entrance.
  std::function<void(std::uint32_t)> find_heads = [&](std::uint32_t r) {
    if (walked[r]) {
      return;
    }
    walked[r] = true;
    if (g.rules[r].kind != rule_kind::plain) {
      head[r] = true;
      return;
    }
    for (const std::uint32_t t : calls[r]) {
      if (group[t] == group[r]) {
        find_heads(t);
      }
    }
  };
  // Nothing need call the entry rule from outside its group, so that group counts as entered here;
  // the loop below finds the other entrances from calls that cross groups.
  if (cyclic[static_cast<std::size_t>(group[0])]) {
    find_heads(0);
  }
  for (std::uint32_t r = 0; r < count; ++r) {
    for (const std::uint32_t t : calls[r]) {
      if (group[t] != group[r] && cyclic[static_cast<std::size_t>(group[t])]) {
        find_heads(t);
      }
    }
  }
  // Parallel to calls and sites: true where the call is already a recursion point.
  std::vector<std::vector<bool>> cut(count);
  for (std::uint32_t r = 0; r < count; ++r) {
    cut[r].assign(calls[r].size(), false);
    for (std::size_t i = 0; i < calls[r].size(); ++i) {
      const std::uint32_t t = calls[r][i];
      // A call into the group from outside starts no new level of recursion and stays unmarked. In
      // the JSON example the calls from value to object and array are marked, while those back to
      // value are not, so {"a":[1]} passes two marked calls: one for the object, one for the
      // array.
      if (head[t] && group[t] == group[r]) {
        g.ops[sites[r][i]].counts_depth = true;
        cut[r][i] = true;
      }
    }
  }
  // What is left of each cycle, without the heads' calls, is broken at the call that closes it
  // in a walk from the entry rule (and then from each rule not yet walked).
  std::vector<int> state(count, 0);
  std::function<void(std::uint32_t)> visit = [&](std::uint32_t r) {
    state[r] = 1;
    for (std::size_t i = 0; i < calls[r].size(); ++i) {
      const std::uint32_t t = calls[r][i];
      if (cut[r][i]) {
        continue;
      }
      // The callee is still on the path, so this call closes a cycle that no head has broken.
      // Marking it leaves each cycle of rule calls with at least one recursion point.
      if (state[t] == 1) {
        g.ops[sites[r][i]].counts_depth = true;
      } else if (state[t] == 0) {
        visit(t);
      }
    }
    state[r] = 2;
  };
  for (std::uint32_t r = 0; r < count; ++r) {
    if (state[r] == 0) {
      visit(r);
    }
  }
  std::vector<bool> used(count, false);
  std::function<void(std::uint32_t)> use = [&](std::uint32_t r) {
    used[r] = true;
    for (const std::uint32_t t : calls[r]) {
      if (!used[t]) {
        use(t);
      }
    }
  };
  // Reachability from the entry rule, not a count of callers: a rule called only by itself or by
  // other unused rules is reported too.
  use(0);
  for (std::uint32_t r = 0; r < count; ++r) {
    if (!used[r]) {
      in.warning(g.rules[r].offset, "rule '" + g.rules[r].name + "' is never used");
    }
  }
}

// Instructions that must consume a byte to match and can be tried directly. class_star and end are
// left out because they can succeed without consuming one.
bool is_terminal(op_kind kind) {
  return kind == op_kind::literal || kind == op_kind::byte_class || kind == op_kind::class_run ||
         kind == op_kind::any;
}

// The runtime's first character test: the terminal that every match begins with.
std::int32_t first_test(const grammar& g, std::uint32_t index) {
  const op& o = g.ops[index];
  if (is_terminal(o.kind)) {
    return static_cast<std::int32_t>(index);
  }
  switch (o.kind) {
    case op_kind::sequence:
      return first_test(g, g.operands[o.first]);
    case op_kind::plus:
      return first_test(g, o.first);
    case op_kind::call:
      // A recursion point gives no test to the instruction around it; the callee's body keeps its
      // own.
      return o.counts_depth ? -1 : first_test(g, g.rules[o.first].body);
    default:
      return -1;
  }
}

// The bytes that can begin a match of each instruction that consumes text (a superset), by a
// fixed point over the rules.
std::vector<byte_set> first_bytes(const grammar& g) {
  std::vector<byte_set> first(g.ops.size(), byte_set{});
  std::vector<byte_set> of_rule(g.rules.size(), byte_set{});
  // Merges one set into the other and tells whether it grew, which is what keeps the outer loop
  // going.
  const auto unite = [](byte_set& into, const byte_set& from) {
    bool changed = false;
    for (std::size_t i = 0; i < into.size(); ++i) {
      const std::uint64_t next = into[i] | from[i];
      changed = changed || next != into[i];
      into[i] = next;
    }
    return changed;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (std::uint32_t i = 0; i < g.ops.size(); ++i) {
      const op& o = g.ops[i];
      byte_set next{};
      switch (o.kind) {
        case op_kind::byte_class:
        case op_kind::class_run:
        case op_kind::class_star:
          next = g.classes[o.first];
          break;
        case op_kind::literal: {
          const auto c = static_cast<unsigned char>(g.literals[o.first]);
          next[c >> 6U] |= std::uint64_t{1} << (c & 63U);
          break;
        }
        case op_kind::any:
          next = {~std::uint64_t{1}, ~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};
          break;
        case op_kind::end:
        case op_kind::at:
        case op_kind::not_at:
          // These consume nothing and add no bytes. They are nullable, so a sequence goes on to
          // its next element: !'b' [a-c] yields a, b and c, more than can really match, which a
          // superset allows.
          break;
        case op_kind::sequence:
          for (std::uint32_t e = 0; e < o.count; ++e) {
            const std::uint32_t element = g.operands[o.first + e];
            unite(next, first[element]);
            // Bytes of later elements matter only while the elements before them can match the
            // empty text.
            if (!g.ops[element].props.nullable) {
              break;
            }
          }
          break;
        case op_kind::choice:
          for (std::uint32_t e = 0; e < o.count; ++e) {
            unite(next, first[g.operands[o.first + e]]);
          }
          break;
        case op_kind::star:
        case op_kind::plus:
        case op_kind::optional:
          next = first[o.first];
          break;
        case op_kind::call:
          next = of_rule[o.first];
          break;
      }
      // unite must stand on the left: with the operands swapped, the short circuit would skip the
      // merge as soon as something had changed.
      changed = unite(first[i], next) || changed;
    }
    for (std::uint32_t r = 0; r < g.rules.size(); ++r) {
      changed = unite(of_rule[r], first[g.rules[r].body]) || changed;
    }
  }
  return first;
}

// Whether an instruction that fails at its first byte does so without a trace in the pool or
// the counts: it acquires no node and counts no level before it reads that byte. A recursion
// point with a first character test fails on that test.
bool fails_cleanly(const grammar& g, std::uint32_t index, std::vector<int>& known) {
  // Entries of known are -1 while undecided, then 0 or 1, so shared rule bodies are examined once.
  // The recursion ends because it follows only what can run before a byte is consumed, where no
  // cycle is left after check_left_recursion.
  if (known[index] >= 0) {
    return known[index] == 1;
  }
  const op& o = g.ops[index];
  bool clean = true;
  switch (o.kind) {
    case op_kind::call: {
      const rule& r = g.rules[o.first];
      if (o.counts_depth) {
        // Reads the first_test stored on the body, so load() must fill in that field before the
        // skips are placed.
        clean = g.ops[r.body].first_test >= 0;
      } else if (r.kind == rule_kind::node) {
        // A node rule acquires its node before its body reads a byte; a leaf or plain rule is
        // judged by its body.
        clean = false;
      } else {
        clean = fails_cleanly(g, r.body, known);
      }
      break;
    }
    case op_kind::sequence:
      // The elements up to and including the first one that must consume text all run at the same
      // first byte, so each of them has to be clean.
      for (std::uint32_t e = 0; e < o.count && clean; ++e) {
        const std::uint32_t element = g.operands[o.first + e];
        clean = fails_cleanly(g, element, known);
        if (!g.ops[element].props.nullable) {
          break;
        }
      }
      break;
    case op_kind::choice:
      for (std::uint32_t e = 0; e < o.count && clean; ++e) {
        clean = fails_cleanly(g, g.operands[o.first + e], known);
      }
      break;
    case op_kind::star:
    case op_kind::plus:
    case op_kind::optional:
    case op_kind::at:
    case op_kind::not_at:
      clean = fails_cleanly(g, o.first, known);
      break;
    default:
      break;
  }
  known[index] = clean ? 1 : 0;
  return clean;
}

// Gives an instruction the set of bytes it can begin with, so it can be passed over when the next
// byte is not in the set. That must have the same outcome as trying it and failing, which is why
// fails_cleanly is asked.
void place_skips(grammar& g) {
  const std::vector<byte_set> first = first_bytes(g);
  std::vector<int> known(g.ops.size(), -1);
  const byte_set all = {~std::uint64_t{1}, ~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};
  for (std::uint32_t i = 0; i < g.ops.size(); ++i) {
    op& o = g.ops[i];
    const bool terminal = o.kind == op_kind::byte_class || o.kind == op_kind::class_run;
    // A nullable instruction can match whatever byte comes next, so it gets no skip. Classes and
    // class runs already are such a test themselves, and a set holding each byte but the NUL would
    // rule out next to nothing.
    if (!o.props.nullable && !terminal && first[i] != all && fails_cleanly(g, i, known)) {
      // The set is stored among the ordinary classes and skip_unless is its index there. Only
      // classes grows in this loop, so the reference o stays valid.
      g.classes.push_back(first[i]);
      o.skip_unless = static_cast<std::int32_t>(g.classes.size() - 1);
    }
  }
}

// The names that error reports give terminals: a rule with a display name whose body is one
// terminal names that terminal wherever it is tried, as a compiled grammar's name table does.
void name_terminals(grammar& g) {
  for (const rule& r : g.rules) {
    g.names.push_back({r.id, r.name.c_str()});
    // A class_star is accepted besides the terminals, though it can match the empty text. A
    // display name that is given but empty is passed on as a null pointer.
    if (r.has_display &&
        (is_terminal(g.ops[r.body].kind) || g.ops[r.body].kind == op_kind::class_star)) {
      std::string spelling;
      spell(g, r.body, spelling);
      g.terminals.push_back({spelling, r.display.empty() ? nullptr : r.display.c_str()});
    }
  }
}

}  // namespace

// Ends in one of three ways: a syntax error in result.syntax, errors in result.diagnostics without
// a grammar, or a loaded grammar, possibly with warnings. The passes build on each other's fields,
// so their order matters.
load_result load(std::string_view text) {
  load_result result;
  using builder = n::notation_grammar<peg::build_parse_tree>;
  peg::tree_context tree;
  // The text is parsed once to build the tree; only when that fails does a second run, with the
  // recognizer, work out the error report.
  if (!peg::parse<builder::text>(text, tree)) {
    using recognizer = n::notation_grammar<peg::recognize>;
    static const peg::terminal_name names[] = {
        peg::name_terminal<recognizer::blank>(nullptr),
        peg::name_terminal<peg::one<'#'>>(nullptr),
    };
    struct context : peg::depth_limit, peg::text_bound {};
    peg::error_context<context> errors;
    // A string_view promises no terminator, so the end of the text is given explicitly.
    errors.text_end = text.data() + text.size();
    result.syntax = peg::report_error<recognizer::text>(text.data(), text.size(), errors, names);
    return result;
  }
  reader in(text, result);
  in.read(tree.root());
  // The passes below follow calls to their rules, which is possible only if the references were
  // resolved.
  if (in.failed()) {
    return result;
  }
  grammar& g = in.loaded();
  // The three checks after this read the nullable and links flags, so the properties come first.
  // The checks are run together before failure is tested, so one load reports the findings of them
  // all.
  compute_properties(g);
  check_left_recursion(in, g);
  check_repetitions(in, g);
  check_leaves(in, g);
  if (in.failed()) {
    std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                     [](const diagnostic& a, const diagnostic& b) { return a.offset < b.offset; });
    return result;
  }
  mark_recursion(in, g);
  op end;
  end.kind = op_kind::end;
  // Set by hand because this instruction is added after compute_properties has run; the values are
  // those op_properties gives for an end.
  end.props = {true, true, false, false};
  g.ops.push_back(end);
  g.end_op = static_cast<std::uint32_t>(g.ops.size() - 1);
  for (std::uint32_t i = 0; i < g.ops.size(); ++i) {
    // Needs the recursion points from mark_recursion, and has to be finished for the whole list
    // before place_skips, which looks up the tests of rule bodies anywhere in it.
    g.ops[i].first_test = first_test(g, i);
    g.ops[i].rollback = g.ops[i].props.leaves_nodes;
  }
  place_skips(g);
  compile_fast(g);
  result.loaded = in.take();
  // Runs on the grammar in its place within result, since g has been moved from by now and the
  // pointers must come from the rules that are kept.
  name_terminals(*result.loaded);
  // The warnings are put in text order; the stable sort keeps those at the same offset in the
  // order they were found.
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const diagnostic& a, const diagnostic& b) { return a.offset < b.offset; });
  return result;
}

void write_diagnostics(std::ostream& out, std::string_view name, std::string_view text,
                       const load_result& result) {
  // A syntax error stands alone, as load() returns before it has read any rules.
  if (result.syntax) {
    peg::write_error(out, name, text, *result.syntax);
    return;
  }
  for (const diagnostic& d : result.diagnostics) {
    peg::error_report at;
    at.offset = d.offset;
    const auto [line, column] = peg::detail::line_and_column(text, d.offset);
    at.line = line;
    at.column = column;
    // The runtime's writer gives the source line and the caret; the first line is ours.
    std::ostringstream shown;
    peg::write_error(shown, name, text, at);
    const std::string written = shown.str();
    out << name << ':' << line << ':' << column << ": "
        << (d.level == diagnostic::severity::error ? "error: " : "warning: ") << d.message << '\n'
        << written.substr(written.find('\n') + 1);
  }
}

}  // namespace peg_trees::engine
