// The export: a loaded grammar written as the runtime's compile-time grammar, in the style of
// the guide's grammars.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar.hpp"

namespace peg_trees::engine {

namespace {

bool is_reserved(std::string_view name) {
  static constexpr std::string_view reserved[] = {
      "alignas", "alignof", "and", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
      "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
      "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default",
      "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
      "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
      "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected",
      "public", "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof",
      "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
      "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned",
      "using", "virtual", "void", "volatile", "wchar_t", "while", "xor",
      // the grammar template's own names
      "node", "leaf", "Build", "entry", "peg", "grammar"};
  return std::find(std::begin(reserved), std::end(reserved), name) != std::end(reserved);
}

std::string type_name(const rule& r) {
  return is_reserved(r.name) ? r.name + "_" : r.name;
}

// NAME_id, with no run of underscores (reserved in C++) and no leading one.
std::string id_name(const rule& r) {
  std::string out;
  for (const char c : r.name + "_id") {
    if (c != '_' || out.empty() || out.back() != '_') {
      out += c;
    }
  }
  return out.front() == '_' ? "rule" + out : out;
}

std::string char_argument(unsigned c) {
  if (c >= 0x20 && c < 0x7F && c != '\'' && c != '\\') {
    return std::string("'") + static_cast<char>(c) + "'";
  }
  if (c == '\'') {
    return "'\\''";
  }
  if (c == '\\') {
    return "'\\\\'";
  }
  constexpr char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4U] + digits[c & 0xFU];
}

struct range {
  unsigned low;
  unsigned high;
};

std::vector<range> ranges_of(const byte_set& set) {
  std::vector<range> out;
  for (unsigned c = 1; c < 256;) {
    if (!contains(set, static_cast<unsigned char>(c))) {
      ++c;
      continue;
    }
    unsigned last = c;
    while (last + 1 < 256 && contains(set, static_cast<unsigned char>(last + 1))) {
      ++last;
    }
    out.push_back({c, last});
    c = last + 1;
  }
  return out;
}

std::string class_type(const byte_set& set, bool run) {
  const std::vector<range> parts = ranges_of(set);
  std::size_t members = 0;
  for (const range& r : parts) {
    members += r.high - r.low + 1;
  }
  std::string out;
  const auto pairs = [&] {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      out +=
          (i > 0 ? ", " : "") + char_argument(parts[i].low) + ", " + char_argument(parts[i].high);
    }
  };
  if (run) {
    if (parts.size() == 1) {
      return "peg::range_run<" + char_argument(parts[0].low) + ", " + char_argument(parts[0].high) +
             ">";
    }
    out = "peg::lookup_run<";
    pairs();
    return out + ">";
  }
  if (members <= 4) {
    out = "peg::one<";
    bool first = true;
    for (const range& r : parts) {
      for (unsigned c = r.low; c <= r.high; ++c) {
        out += (first ? "" : ", ") + char_argument(c);
        first = false;
      }
    }
    return out + ">";
  }
  out = parts.size() <= 2 ? "peg::ranges<" : "peg::lookup<";
  pairs();
  return out + ">";
}

std::string literal_type(std::string_view bytes) {
  std::string out = "peg::literal<\"";
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Octal escapes take at most three digits, so that a digit after one stays a character.
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6U) & 7U));
      out += static_cast<char>('0' + ((c >> 3U) & 7U));
      out += static_cast<char>('0' + (c & 7U));
    }
  }
  return out + "\">";
}

std::string expression(const grammar& g, std::uint32_t index) {
  const op& o = g.ops[index];
  const auto list = [&](const char* combinator) {
    std::string out = combinator;
    out += '<';
    for (std::uint32_t i = 0; i < o.count; ++i) {
      out += (i > 0 ? ", " : "") + expression(g, g.operands[o.first + i]);
    }
    return out + ">";
  };
  const auto unary = [&](const char* combinator) {
    return std::string(combinator) + "<" + expression(g, o.first) + ">";
  };
  switch (o.kind) {
    case op_kind::sequence:
      return list("peg::seq");
    case op_kind::choice:
      return list("peg::choice");
    case op_kind::star:
      return unary("peg::star");
    case op_kind::plus:
      return unary("peg::plus");
    case op_kind::optional:
      return unary("peg::opt");
    case op_kind::at:
      return unary("peg::at");
    case op_kind::not_at:
      return unary("peg::not_at");
    case op_kind::literal:
      return literal_type(std::string_view(g.literals).substr(o.first, o.count));
    case op_kind::byte_class:
      return class_type(g.classes[o.first], false);
    case op_kind::class_run:
      return class_type(g.classes[o.first], true);
    case op_kind::class_star:
      return "peg::opt<" + class_type(g.classes[o.first], true) + ">";
    case op_kind::any:
      return "peg::any";
    case op_kind::end:
      return "peg::end_of_text";
    case op_kind::call: {
      const std::string name = type_name(g.rules[o.first]);
      return o.counts_depth ? "peg::outlined<" + name + ">" : name;
    }
  }
  return {};
}

// The rules called from an instruction other than through a recursion point: those must be
// defined before it.
void direct_calls(const grammar& g, std::uint32_t index, std::vector<std::uint32_t>& out) {
  const op& o = g.ops[index];
  if (o.kind == op_kind::call) {
    if (!o.counts_depth) {
      out.push_back(o.first);
    }
    return;
  }
  for_each_operand(g, index, [&](std::uint32_t operand) { direct_calls(g, operand, out); });
}

}  // namespace

void emit_cpp(std::ostream& out, const grammar& g, std::string_view space) {
  out << "#pragma once\n\n"
         "// Written by peg_run --emit-cpp: the grammar as the runtime's compile-time grammar,\n"
         "// a template over a build policy (peg::recognize, peg::build_parse_tree,\n"
         "// peg::build_syntax_tree); `entry` is its entry rule.\n\n"
         "#include \"peg/lookup.hpp\"\n"
         "#include \"peg/peg_tree.hpp\"\n"
         "#include \"peg/tree_shape.hpp\"\n"
         "#include \"render/rule_name.hpp\"\n\n"
      << "namespace " << space
      << " {\n\n// The node kinds: every rule's id is its place in the grammar text.\n";
  for (const rule& r : g.rules) {
    out << "inline constexpr peg::rule_id " << id_name(r) << " = " << r.id << ";\n";
  }
  out << "\n// The rules' names, for the printers and writers.\ninline constexpr "
         "peg_trees::rule_name_entry rule_names[] = {\n";
  for (const rule& r : g.rules) {
    out << "    {" << id_name(r) << ", \"" << r.name << "\"},\n";
  }
  out << "};\n\n// The syntax tree's policy: every node folds into its only child but where its "
         "rule "
         "says\n// otherwise. Build the syntax tree with `grammar<syntax_build>`.\n"
         "constexpr peg::shape syntax_tree_shape([[maybe_unused]] peg::rule_id id) noexcept {\n";
  for (const rule& r : g.rules) {
    if (r.kind == rule_kind::node && r.shape != tree_shape::fold) {
      out << "  if (id == " << id_name(r) << ") {\n    return peg::shape::"
          << (r.shape == tree_shape::keep     ? "keep"
              : r.shape == tree_shape::splice ? "splice"
                                              : "drop_empty")
          << ";\n  }\n";
    }
  }
  out << "  return peg::shape::fold;\n}\nusing syntax_build = "
         "peg::build_tree<&syntax_tree_shape>;\n";
  out << "\ntemplate <class Build>\nstruct grammar {\n"
         "  template <peg::rule_id Id, class Body>\n"
         "  using node = typename Build::template node<Id, Body>;\n"
         "  template <peg::rule_id Id, class Body>\n"
         "  using leaf = typename Build::template leaf<Id, Body>;\n\n";
  // Every rule is declared first; the definitions follow in an order where each rule comes
  // after the rules it uses, but for the recursion points, which are peg::outlined.
  for (const rule& r : g.rules) {
    out << "  struct " << type_name(r) << ";\n";
  }
  out << '\n';
  std::vector<int> state(g.rules.size(), 0);
  std::vector<std::uint32_t> order;
  std::function<void(std::uint32_t)> visit = [&](std::uint32_t r) {
    state[r] = 1;
    std::vector<std::uint32_t> calls;
    direct_calls(g, g.rules[r].body, calls);
    for (const std::uint32_t callee : calls) {
      if (state[callee] == 0) {
        visit(callee);
      }
    }
    state[r] = 2;
    order.push_back(r);
  };
  for (std::uint32_t r = 0; r < g.rules.size(); ++r) {
    if (state[r] == 0) {
      visit(r);
    }
  }
  for (const std::uint32_t index : order) {
    const rule& r = g.rules[index];
    out << "  struct " << type_name(r) << " : ";
    const std::string body = expression(g, r.body);
    if (r.kind == rule_kind::node) {
      out << "node<" << id_name(r) << ", " << body << ">";
    } else if (r.kind == rule_kind::leaf) {
      out << "leaf<" << id_name(r) << ", " << body << ">";
    } else {
      out << body;
    }
    out << " {};\n";
  }
  out << "\n  using entry = " << type_name(g.entry()) << ";\n};\n\n}  // namespace " << space
      << "\n";
}

}  // namespace peg_trees::engine
