// The fast program (grammar.hpp, fast_program): the grammar's instructions rewritten for runs that
// nothing watches. Each rewrite keeps what such a run can observe, as the comments say.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/grammar.hpp"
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
    ++ranges;
  }
  result.range_count = fits ? static_cast<std::uint8_t>(ranges) : 0;
  return result;
}

bool is_class(fast_kind kind) {
  return kind == fast_kind::byte_class;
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
  g.fast = std::move(p);
}

}  // namespace peg_trees::engine
