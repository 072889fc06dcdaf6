#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "peg/matcher.hpp"

namespace peg {

namespace detail {

// Writes one byte as an error report spells it inside quotes or brackets: bytes outside
// printable ASCII as escapes (\n, \xC2), the characters of `escaped` after a backslash.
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

// A class given by its membership test over the codes 1 to 255: one character in single quotes
// ('}'), a larger class in brackets with its ranges ([0-9a-f]).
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

// A string in double quotes ("true").
inline void spell_string(std::string& out, const char* text, std::size_t size) {
  out += '"';
  for (std::size_t i = 0; i < size; ++i) {
    spell_byte(out, static_cast<unsigned char>(text[i]), "\"\\");
  }
  out += '"';
}

template <class... Es>
void spell_list(std::string& out, const char* separator, const operands<Es...>* /*list*/);

}  // namespace detail

// Writes how an error report spells the matcher M, from its declaration: by M's own
// `static void spell(std::string&)` where it has one (every terminal of the runtime does), else
// by its kind in the grammar's notation: a sequence as (a b), a choice as (a / b), repetitions
// and options as e*, e+, e?, a look-ahead as its operand, a negative one as "not e", and a rule
// with a node or a recursion point as "...", a rule of the grammar's own. A terminal without a
// spelling is spelled as the compiler names its type.
template <class M>
void spell(std::string& out) {
  if constexpr (requires { M::spell(out); }) {
    M::spell(out);
  } else if constexpr (detail::is_kind<M, kind::terminal>) {
    out += detail::type_name<M>();
  } else if constexpr (detail::is_kind<M, kind::sequence>) {
    out += '(';
    detail::spell_list(out, " ", static_cast<const typename M::peg_operands*>(nullptr));
    out += ')';
  } else if constexpr (detail::is_kind<M, kind::ordered_choice>) {
    out += '(';
    detail::spell_list(out, " / ", static_cast<const typename M::peg_operands*>(nullptr));
    out += ')';
  } else if constexpr (detail::is_kind<M, kind::zero_or_more>) {
    detail::spell_list(out, "", static_cast<const typename M::peg_operands*>(nullptr));
    out += '*';
  } else if constexpr (detail::is_kind<M, kind::one_or_more>) {
    detail::spell_list(out, "", static_cast<const typename M::peg_operands*>(nullptr));
    out += '+';
  } else if constexpr (detail::is_kind<M, kind::optional>) {
    detail::spell_list(out, "", static_cast<const typename M::peg_operands*>(nullptr));
    out += '?';
  } else if constexpr (detail::is_kind<M, kind::look_ahead>) {
    detail::spell_list(out, "", static_cast<const typename M::peg_operands*>(nullptr));
  } else if constexpr (detail::is_kind<M, kind::negative_look_ahead>) {
    out += "not ";
    detail::spell_list(out, "", static_cast<const typename M::peg_operands*>(nullptr));
  } else {
    out += "...";
  }
}

namespace detail {

template <class... Es>
void spell_list(std::string& out, const char* separator, const operands<Es...>* /*list*/) {
  const char* between = "";
  ((out += between, peg::spell<Es>(out), between = separator), ...);
}

// The speller whose address stands for an item in an error report's expected set.
template <class T>
void spell_item(std::string& out) {
  peg::spell<T>(out);
}

}  // namespace detail

}  // namespace peg
