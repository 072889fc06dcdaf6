#pragma once

#include <cstddef>
#include <string>

#include "peg/chars.hpp"
#include "peg/combinators.hpp"
#include "peg/detail/error_tracker.hpp"
#include "peg/literal.hpp"
#include "peg/lookup.hpp"
#include "peg/predicates.hpp"
#include "peg/word_run.hpp"

namespace peg::detail {

// How an error report spells a terminal that the grammar's name table does not name: a class of
// one character as that character in single quotes ('}'), a larger class in brackets with its
// ranges ([0-9a-f]), a literal in double quotes ("true"), a run as its class (the run could have
// gone on with one more), end_of_text and any in words. Bytes outside printable ASCII are
// written as escapes (\n, \xC2). A look-ahead's operand, which may be any matcher, is spelled
// in the grammar's notation, with "..." for a rule of the grammar's own.
//
// The overloads take a pointer to the matcher, so that a grammar's rule derived from a terminal
// (`struct digits : peg::word_run<'0', '9'> {}`) is spelled as that terminal.

inline void spell_byte(std::string& out, unsigned char c, const char* escaped) {
  constexpr char digits[] = "0123456789ABCDEF";
  if (c == '\t') {
    out += "\\t";
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c < 0x20 || c >= 0x7F) {
    out += "\\x";
    out += digits[c >> 4U];
    out += digits[c & 0xFU];
  } else {
    for (const char* special = escaped; *special != '\0'; ++special) {
      if (static_cast<unsigned char>(*special) == c) {
        out += '\\';
        break;
      }
    }
    out += static_cast<char>(c);
  }
}

// A class given by its membership test over the codes 1 to 255.
template <class Contains>
void spell_class(std::string& out, Contains contains) {
  std::size_t members = 0;
  unsigned only = 0;
  for (unsigned c = 1; c < 256; ++c) {
    if (contains(static_cast<unsigned char>(c))) {
      ++members;
      only = c;
    }
  }
  if (members == 1) {
    out += '\'';
    spell_byte(out, static_cast<unsigned char>(only), "'\\");
    out += '\'';
    return;
  }
  out += '[';
  for (unsigned c = 1; c < 256;) {
    if (!contains(static_cast<unsigned char>(c))) {
      ++c;
      continue;
    }
    unsigned last = c;
    while (last + 1 < 256 && contains(static_cast<unsigned char>(last + 1))) {
      ++last;
    }
    spell_byte(out, static_cast<unsigned char>(c), "]\\-^");
    if (last >= c + 2) {
      out += '-';
    }
    if (last != c) {
      spell_byte(out, static_cast<unsigned char>(last), "]\\-^");
    }
    c = last + 1;
  }
  out += ']';
}

// Every overload is declared before any is defined, as the composites spell their operands.
template <unsigned char... Cs>
void spell(std::string& out, const one<Cs...>* /*terminal*/);
template <unsigned char... Cs>
void spell(std::string& out, const ranges<Cs...>* /*terminal*/);
template <unsigned char... Cs>
void spell(std::string& out, const lookup<Cs...>* /*terminal*/);
template <unsigned char... Cs>
void spell(std::string& out, const lookup_run<Cs...>* /*terminal*/);
template <unsigned char Lo, unsigned char Hi>
void spell(std::string& out, const range_run<Lo, Hi>* /*terminal*/);
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
void spell(std::string& out, const word_run<Lo, Hi, Except...>* /*terminal*/);
template <unsigned char Common, unsigned char... Others>
void spell(std::string& out, const indent_run<Common, Others...>* /*terminal*/);
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
void spell(std::string& out, const utf8_run<Lo, Hi, Except...>* /*terminal*/);
template <fixed_string Text>
void spell(std::string& out, const literal<Text>* /*terminal*/);
inline void spell(std::string& out, const any* /*terminal*/);
inline void spell(std::string& out, const end_of_text* /*terminal*/);
template <class... Es>
void spell(std::string& out, const seq<Es...>* /*matcher*/);
template <class... Es>
void spell(std::string& out, const choice<Es...>* /*matcher*/);
template <class E>
void spell(std::string& out, const star<E>* /*matcher*/);
template <class E>
void spell(std::string& out, const plus<E>* /*matcher*/);
template <class E>
void spell(std::string& out, const opt<E>* /*matcher*/);
template <class E>
void spell(std::string& out, const at<E>* /*matcher*/);
template <class E>
void spell(std::string& out, const not_at<E>* /*matcher*/);
inline void spell(std::string& out, const void* /*rule*/);

template <unsigned char... Cs>
void spell(std::string& out, const one<Cs...>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return ((c == Cs) || ...); });
}

template <unsigned char... Cs>
void spell(std::string& out, const ranges<Cs...>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return ranges<Cs...>::contains(c); });
}

template <unsigned char... Cs>
void spell(std::string& out, const lookup<Cs...>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return lookup_table<Cs...>[c]; });
}

template <unsigned char... Cs>
void spell(std::string& out, const lookup_run<Cs...>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return lookup_table<Cs...>[c]; });
}

template <unsigned char Lo, unsigned char Hi>
void spell(std::string& out, const range_run<Lo, Hi>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return range_run<Lo, Hi>::in_range(c); });
}

template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
void spell(std::string& out, const word_run<Lo, Hi, Except...>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return in_class<Lo, Hi, Except...>(c); });
}

template <unsigned char Common, unsigned char... Others>
void spell(std::string& out, const indent_run<Common, Others...>* /*terminal*/) {
  spell_class(out, [](unsigned char c) { return c == Common || ((c == Others) || ...); });
}

// The class or "utf8", a well-formed UTF-8 sequence, as the run takes either.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
void spell(std::string& out, const utf8_run<Lo, Hi, Except...>* /*terminal*/) {
  out += '(';
  spell_class(out, [](unsigned char c) { return in_class<Lo, Hi, Except...>(c); });
  out += " / utf8)";
}

template <fixed_string Text>
void spell(std::string& out, const literal<Text>* /*terminal*/) {
  out += '"';
  for (std::size_t i = 0; i < Text.size(); ++i) {
    spell_byte(out, static_cast<unsigned char>(Text.chars[i]), "\"\\");
  }
  out += '"';
}

inline void spell(std::string& out, const any* /*terminal*/) {
  out += "any character";
}

inline void spell(std::string& out, const end_of_text* /*terminal*/) {
  out += "end of text";
}

template <class... Es>
void spell(std::string& out, const seq<Es...>* /*matcher*/) {
  out += '(';
  const char* separator = "";
  ((out += separator, spell(out, static_cast<const Es*>(nullptr)), separator = " "), ...);
  out += ')';
}

template <class... Es>
void spell(std::string& out, const choice<Es...>* /*matcher*/) {
  out += '(';
  const char* separator = "";
  ((out += separator, spell(out, static_cast<const Es*>(nullptr)), separator = " / "), ...);
  out += ')';
}

template <class E>
void spell(std::string& out, const star<E>* /*matcher*/) {
  spell(out, static_cast<const E*>(nullptr));
  out += '*';
}

template <class E>
void spell(std::string& out, const plus<E>* /*matcher*/) {
  spell(out, static_cast<const E*>(nullptr));
  out += '+';
}

template <class E>
void spell(std::string& out, const opt<E>* /*matcher*/) {
  spell(out, static_cast<const E*>(nullptr));
  out += '?';
}

template <class E>
void spell(std::string& out, const at<E>* /*matcher*/) {
  spell(out, static_cast<const E*>(nullptr));
}

template <class E>
void spell(std::string& out, const not_at<E>* /*matcher*/) {
  out += "not ";
  spell(out, static_cast<const E*>(nullptr));
}

inline void spell(std::string& out, const void* /*rule*/) {
  out += "...";
}

template <class T>
void spell_item(std::string& out) {
  spell(out, static_cast<const T*>(nullptr));
}

}  // namespace peg::detail
