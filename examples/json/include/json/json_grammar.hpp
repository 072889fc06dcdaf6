#pragma once

#include "json/json_rule_ids.hpp"
#include "peg/build.hpp"
#include "peg/chars.hpp"
#include "peg/combinators.hpp"
#include "peg/literal.hpp"
#include "peg/lookup.hpp"
#include "peg/predicates.hpp"
#include "peg/tree_node.hpp"
#include "peg/word_run.hpp"

namespace peg_trees::json {

// Arrays and objects nest at most this deep: the depth limit of every JSON context, which each
// array and object counts one level of. A deeper text is rejected where the next level would
// begin. The limit keeps the recursion of matching, printing and disposal off the end of the
// stack on any input.
inline constexpr int max_nesting = 1000;

// JSON (RFC 8259), the one place where it is written:
//
//   text    <- ws value ws end
//   value   <- string / number / object / array / true / false / null
//   object  <- "{" ws (member ws ("," ws member ws)*)? "}"
//   member  <- key ws ":" ws value
//   array   <- "[" ws (value ws ("," ws value ws)*)? "]"
//   key, string <- '"' plain? ((escape / utf8) plain?)* '"'
//   plain   <- ([\x20-\x21\x23-\x5B\x5D-\x7F] / utf8)+
//   escape  <- "\" (["\\/bfnrt] / "u" hex hex hex hex)
//   utf8    <- a well-formed UTF-8 sequence of two to four bytes (RFC 3629)
//   number  <- "-"? ("0" / [1-9][0-9]*) ("." [0-9]+)? ([eE] [+-]? [0-9]+)?
//   ws      <- [ \t\n\r]*
//
// So a text is rejected when it is not JSON by RFC 8259, and also when a string holds bytes that
// are not well-formed UTF-8 (overlong forms, encoded surrogates, code points above U+10FFFF,
// stray or missing continuation bytes), when it begins with a byte order mark, when it contains
// a NUL byte (which no rule matches) and when arrays and objects nest deeper than max_nesting.
// Escapes are checked for their form only: "\uD800" without its partner is accepted, as the RFC's
// grammar allows. Every choice is decided by the character under the cursor, and no attempt links
// a node and then fails inside a rule without a node of its own, so the only rollback is the
// one the runtime places at the entry, where a value may be followed by something that is not
// JSON.
template <class Build>
struct json_grammar {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;

  struct blank : peg::indent_run<' ', '\n', '\r', '\t'> {};
  struct ws : peg::opt<blank> {};

  // Strings: runs of printable ASCII other than the quote and the backslash and of well-formed
  // UTF-8, the common case, between escapes. These runs and those of digits, whose lengths vary
  // from token to token, are tested many bytes at a time; the other classes of several ranges
  // are table lookups. A run ends before a byte of 0x80 or above that begins no well-formed
  // sequence, where utf8 then fails at the byte that breaks the sequence.
  struct plain : peg::utf8_run<0x20, 0x7F, '"', '\\'> {};
  struct hex : peg::lookup<'0', '9', 'a', 'f', 'A', 'F'> {};
  struct escape
      : peg::seq<peg::one<'\\'>, peg::choice<peg::lookup<'"', '"', '/', '/', '\\', '\\', 'b', 'b',
                                                         'f', 'f', 'n', 'n', 'r', 'r', 't'>,
                                             peg::seq<peg::one<'u'>, hex, hex, hex, hex>>> {};
  struct continuation : peg::ranges<0x80, 0xBF> {};
  struct utf8_lead : peg::ranges<0xC2, 0xF4> {};
  struct utf8
      : peg::seq<
            peg::at<utf8_lead>,
            peg::choice<
                peg::seq<peg::ranges<0xC2, 0xDF>, continuation>,
                peg::seq<peg::one<0xE0>, peg::ranges<0xA0, 0xBF>, continuation>,
                peg::seq<peg::lookup<0xE1, 0xEC, 0xEE, 0xEF>, continuation, continuation>,
                peg::seq<peg::one<0xED>, peg::ranges<0x80, 0x9F>, continuation>,
                peg::seq<peg::one<0xF0>, peg::ranges<0x90, 0xBF>, continuation, continuation>,
                peg::seq<peg::ranges<0xF1, 0xF3>, continuation, continuation, continuation>,
                peg::seq<peg::one<0xF4>, peg::ranges<0x80, 0x8F>, continuation, continuation>>> {};
  struct quoted
      : peg::seq<peg::one<'"'>, peg::opt<plain>,
                 peg::star<peg::seq<peg::choice<escape, utf8>, peg::opt<plain>>>, peg::one<'"'>> {};

  // Numbers.
  struct digits : peg::word_run<'0', '9'> {};
  struct integer : peg::choice<peg::one<'0'>, peg::seq<peg::ranges<'1', '9'>, peg::opt<digits>>> {};
  struct fraction : peg::seq<peg::one<'.'>, digits> {};
  struct exponent : peg::seq<peg::one<'e', 'E'>, peg::opt<peg::one<'+', '-'>>, digits> {};

  struct key : leaf<key_id, quoted> {};
  struct string : leaf<string_id, quoted> {};
  struct number
      : leaf<number_id,
             peg::seq<peg::opt<peg::one<'-'>>, integer, peg::opt<fraction>, peg::opt<exponent>>> {};
  struct true_literal : leaf<true_id, peg::literal<"true">> {};
  struct false_literal : leaf<false_id, peg::literal<"false">> {};
  struct null_literal : leaf<null_id, peg::literal<"null">> {};

  // The grammar recurses only into objects and arrays: those two calls are real function calls,
  // made only where the text opens one, that count a nesting level; scalars are matched inline.
  struct object;
  struct array;
  struct value : peg::choice<string, number, peg::outlined<object>, peg::outlined<array>,
                             true_literal, false_literal, null_literal> {};

  struct comma : peg::one<','> {};
  struct member : node<member_id, peg::seq<key, ws, peg::one<':'>, ws, value>> {};
  struct object
      : node<object_id,
             peg::seq<peg::one<'{'>, ws,
                      peg::opt<peg::seq<member, ws, peg::star<peg::seq<comma, ws, member, ws>>>>,
                      peg::one<'}'>>> {};
  struct array
      : node<array_id,
             peg::seq<peg::one<'['>, ws,
                      peg::opt<peg::seq<value, ws, peg::star<peg::seq<comma, ws, value, ws>>>>,
                      peg::one<']'>>> {};

  // The entry rule: one whole text, up to the end that peg::parse gives the context; a NUL
  // before that end is a byte that no rule matches.
  struct text : peg::seq<ws, value, ws, peg::end_of_text> {};
};

}  // namespace peg_trees::json
