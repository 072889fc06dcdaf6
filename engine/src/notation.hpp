#pragma once

#include "peg/peg_tree.hpp"

namespace peg_trees::engine::notation {

// The node kinds of a grammar text's parse tree.
inline constexpr peg::rule_id definition_id = 0;  // [kind] name [display] expression
inline constexpr peg::rule_id kind_id = 1;        // leaf: node, node:SHAPE or leaf
inline constexpr peg::rule_id name_id = 2;        // leaf: the defined rule's name
inline constexpr peg::rule_id display_id = 3;     // leaf: the quoted display name
inline constexpr peg::rule_id choice_id = 4;      // sequences
inline constexpr peg::rule_id sequence_id = 5;    // items
inline constexpr peg::rule_id item_id = 6;        // [prefix] primary [suffix]
inline constexpr peg::rule_id prefix_id = 7;      // leaf: & or !
inline constexpr peg::rule_id suffix_id = 8;      // leaf: * + ?
inline constexpr peg::rule_id reference_id = 9;   // leaf: a rule's name
inline constexpr peg::rule_id literal_id = 10;    // leaf: with its quotes
inline constexpr peg::rule_id class_id = 11;      // leaf: with its brackets
inline constexpr peg::rule_id dot_id = 12;        // leaf: .

// The notation, as the runtime's compile-time grammar (grammars/peg.peg writes it in itself):
//
//   grammar    <- spacing definition+ !.
//   definition <- kind? name display? '<-' spacing choice
//   kind       <- ('node' (':' shape)? / 'leaf') !word spacing &name
//   choice     <- sequence ('/' spacing sequence)*
//   sequence   <- item+
//   item       <- prefix? primary suffix?
//   primary    <- !head reference / '(' spacing choice ')' spacing / literal / class / dot
//   head       <- kind? name display? '<-'
//
// A sequence ends where the next definition's head begins, so definitions need no separator.
template <class Build>
struct notation_grammar {
  template <peg::rule_id Id, class Body>
  using node = typename Build::template node<Id, Body>;
  template <peg::rule_id Id, class Body>
  using leaf = typename Build::template leaf<Id, Body>;

  struct blank : peg::one<' ', '\t', '\r', '\n'> {};
  struct comment
      : peg::seq<peg::one<'#'>, peg::star<peg::seq<peg::not_at<peg::one<'\n'>>, peg::any>>> {};
  struct spacing : peg::star<peg::choice<blank, comment>> {};

  struct word_start : peg::ranges<'a', 'z', 'A', 'Z', '_'> {};
  struct word_char : peg::ranges<'a', 'z', 'A', 'Z', '0', '9', '_'> {};
  struct word : peg::seq<word_start, peg::star<word_char>> {};

  struct hex : peg::ranges<'0', '9', 'a', 'f', 'A', 'F'> {};
  struct escape : peg::seq<peg::one<'\\'>,
                           peg::choice<peg::one<'n', 'r', 't', '\\', '\'', '"', '[', ']', '-'>,
                                       peg::seq<peg::one<'x'>, hex, hex>>> {};
  template <unsigned char Close>
  struct quoted_char
      : peg::choice<escape, peg::seq<peg::not_at<peg::one<Close, '\\', '\n'>>, peg::any>> {};
  template <unsigned char Quote>
  struct quoted : peg::seq<peg::one<Quote>, peg::star<quoted_char<Quote>>, peg::one<Quote>> {};

  struct shape : peg::choice<peg::literal<"keep">, peg::literal<"fold">, peg::literal<"splice">,
                             peg::literal<"drop-empty">> {};
  struct name : leaf<name_id, word> {};
  struct kind_word
      : leaf<kind_id,
             peg::choice<peg::seq<peg::literal<"node">, peg::opt<peg::seq<peg::one<':'>, shape>>>,
                         peg::literal<"leaf">>> {};
  struct kind : peg::seq<kind_word, peg::not_at<word_char>, spacing, peg::at<word>> {};
  struct display : peg::seq<leaf<display_id, quoted<'"'>>, spacing> {};
  struct arrow : peg::seq<peg::literal<"<-">, spacing> {};
  struct head : peg::seq<peg::opt<kind>, word, spacing, peg::opt<quoted<'"'>>, spacing,
                         peg::literal<"<-">> {};

  struct choice;
  struct reference : peg::seq<peg::not_at<head>, leaf<reference_id, word>, spacing> {};
  struct group : peg::seq<peg::one<'('>, spacing, peg::outlined<choice>, peg::one<')'>, spacing> {};
  struct literal : peg::seq<leaf<literal_id, peg::choice<quoted<'\''>, quoted<'"'>>>, spacing> {};
  struct class_char
      : peg::choice<escape, peg::seq<peg::not_at<peg::one<']', '\\', '\n'>>, peg::any>> {};
  struct class_body
      : peg::seq<peg::one<'['>, peg::opt<peg::one<'^'>>,
                 peg::star<peg::seq<
                     class_char,
                     peg::opt<peg::seq<peg::one<'-'>, peg::not_at<peg::one<']'>>, class_char>>>>,
                 peg::one<']'>> {};
  struct byte_class : peg::seq<leaf<class_id, class_body>, spacing> {};
  struct dot : peg::seq<leaf<dot_id, peg::one<'.'>>, spacing> {};
  struct primary : peg::choice<reference, group, literal, byte_class, dot> {};
  struct prefix : peg::seq<leaf<prefix_id, peg::one<'&', '!'>>, spacing> {};
  struct suffix : peg::seq<leaf<suffix_id, peg::one<'*', '+', '?'>>, spacing> {};
  struct item : node<item_id, peg::seq<peg::opt<prefix>, primary, peg::opt<suffix>>> {};
  struct sequence : node<sequence_id, peg::plus<item>> {};
  struct choice
      : node<choice_id, peg::seq<sequence, peg::star<peg::seq<peg::one<'/'>, spacing, sequence>>>> {
  };
  struct definition
      : node<definition_id,
             peg::seq<peg::opt<kind>, name, spacing, peg::opt<display>, arrow, choice>> {};
  struct text : peg::seq<spacing, peg::plus<definition>, peg::end_of_text> {};
};

}  // namespace peg_trees::engine::notation
