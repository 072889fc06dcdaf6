/*
 * Runs small grammars over short texts and compares four results with a table: whether the text
 * matched, where the cursor stopped, how many nodes the tree holds and whether the context's
 * bookkeeping still adds up. Each grammar is instantiated once as a recognizer and four times as a
 * tree builder, and these five functions are kept as plain function pointers, so that rows about
 * different matcher types fit in one array. The parameterized test crosses the rows with the five
 * policies and looks up the pointer for each pair. One expected result therefore serves a row
 * under every policy, except that the recognizer must report no nodes.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "peg/peg_tree.hpp"

namespace {

using peg::any;
using peg::at;
using peg::choice;
using peg::end_of_text;
using peg::literal;
using peg::not_at;
using peg::one;
using peg::opt;
using peg::plus;
using peg::range_run;
using peg::ranges;
using peg::seq;
using peg::star;

// What one run of a matcher did: its result, the cursor offset afterwards, the nodes linked in
// the tree (always 0 for the recognizer) and whether the context still holds its invariants (the
// insertion point is an empty link, and the pool has exactly the reachable nodes in use).
struct outcome {
  bool matched = false;
  std::ptrdiff_t end = 0;
  int nodes = 0;
  bool consistent = true;
};

// Walks the sibling chain in the loop and recurses only into children, so a null pointer, as for
// an empty tree, counts 0. Node is a parameter because the classic and the compact contexts have
// roots of different node types.
template <class Node>
int count_nodes(const Node* node) {
  int count = 0;
  for (; node != nullptr; node = node->next) {
    // Naming Node explicitly turns off deduction from the child link, so any link that converts to
    // a const Node* will do here.
    count += 1 + count_nodes<Node>(node->child);
  }
  return count;
}

// Runs M without a tree. The node count and the consistency flag are constants here, as there is
// no pool or insertion point to inspect. The matcher gets a bare cursor and no length, so the text
// must end in a NUL.
template <class M>
outcome recognize(std::string_view text) {
  peg::no_tree context;
  peg::cursor at = text.data();
  const bool matched = M::match(at, context);
  return {matched, at - text.data(), 0, true};
}

// A context with state of its own besides the tree, as a grammar may define, of each node type.
struct derived_context : peg::tree_context {
  int state = 0;
};
struct derived_compact_context : peg::compact_tree_context {
  int state = 0;
};

// Runs M in a fresh context and inspects it before it is destroyed. M::match is called directly,
// with no entry rule around it, so whatever a failed matcher left behind shows up in the counts.
template <class M, class Context = peg::tree_context>
outcome build(std::string_view text) {
  Context context;
  context.start_text(text.data());  // matched outside peg::parse
  peg::cursor at = text.data();
  const bool matched = M::match(at, context);
  const int nodes = count_nodes(context.root());
  // Both halves are needed: the first catches an insertion point that is left on a link already in
  // use, the second a node that was unlinked but not returned to the pool, or returned while still
  // linked. For a pair failing on "a1" no node is reachable, so the allocated and the free count
  // must be equal.
  const bool consistent = *peg::detail::tree_access::tail(context) == nullptr &&
                          context.allocated_count() - context.free_count() == nodes;
  return {matched, at - text.data(), nodes, consistent};
}

// The ways a grammar is instantiated: as recognizer and as the two tree builders, these of
// classic nodes and of compact ones.
enum class policy { recognize, parse_tree, syntax_tree, compact_parse_tree, compact_syntax_tree };

using runner = outcome (*)(std::string_view);
// One function pointer per policy. The matcher's type is gone at this point, which lets the table
// hold rows for unrelated matchers.
struct runners {
  runner recognizer;
  runner parse_tree;
  runner syntax_tree;
  runner compact_parse_tree;
  runner compact_syntax_tree;

  // The last policy leaves the switch by break and is answered by the final return, so each path
  // returns a value. Without a default label, a compiler can still warn when a new enumerator is
  // not handled.
  [[nodiscard]] runner under(policy p) const {
    switch (p) {
      case policy::recognize:
        return recognizer;
      case policy::parse_tree:
        return parse_tree;
      case policy::syntax_tree:
        return syntax_tree;
      case policy::compact_parse_tree:
        return compact_parse_tree;
      case policy::compact_syntax_tree:
        break;
    }
    return compact_syntax_tree;
  }
};

// A matcher built from combinators alone, the same type in every context. The syntax-tree runs
// use a context derived from a tree context.
template <class M>
constexpr runners plain{recognize<M>, build<M>, build<M, derived_context>,
                        build<M, peg::compact_tree_context>, build<M, derived_compact_context>};

// A matcher written against a build policy, instantiated with each.
template <template <class Build> class M>
constexpr runners built{recognize<M<peg::recognize>>, build<M<peg::build_parse_tree>>,
                        build<M<peg::build_syntax_tree>, derived_context>,
                        build<M<peg::build_parse_tree>, peg::compact_tree_context>,
                        build<M<peg::build_syntax_tree>, derived_compact_context>};

// Small rules over a build policy: a letter leaf, a node of two letters, an attempt that links
// a letter and then fails unless "=" follows.
constexpr peg::rule_id letter_id = 1;
constexpr peg::rule_id pair_id = 2;
template <class B>
using letter = typename B::template leaf<letter_id, ranges<'a', 'z'>>;
// Makes three nodes for "ab", the pair and its two letters. On "a1" the first letter has matched
// before the second fails, so the failure has something to undo.
template <class B>
using letter_pair = typename B::template node<pair_id, seq<letter<B>, letter<B>>>;
// The letter comes before the test for "=", so on "a+" the failure happens with a leaf already
// built.
template <class B>
using assignment_step = seq<letter<B>, one<'='>>;

template <class B>
using opt_letter_then_one = seq<opt<letter<B>>, one<'1'>>;
template <class B>
using opt_step = opt<assignment_step<B>>;
// Lookahead must leave neither cursor movement nor nodes behind, even when its operand matches: on
// "a" the result is a match with offset 0 and 0 nodes.
template <class B>
using at_letter = at<letter<B>>;
template <class B>
using at_pair = at<letter_pair<B>>;
// Here the operand's success is the failing case: on "ab" three nodes have been built by the time
// the rule fails, and none may remain.
template <class B>
using not_at_pair = not_at<letter_pair<B>>;
// On "a,b,c" two iterations complete and end at offset 4. The third takes the "c", misses the
// comma at the terminator and must be undone, which leaves 2 nodes and the offset at 4.
template <class B>
using star_of_steps = star<seq<letter<B>, one<','>>>;
// Both alternatives begin with the same letter. On "a," the first one fails after its leaf, and
// the second must start again from offset 0; a leftover leaf would give 2 nodes in place of 1.
template <class B>
using choice_after_step = choice<assignment_step<B>, seq<letter<B>, one<','>>>;
// On "a1" the pair fails at the digit and the single letter then matches from the start, so the
// tree holds 1 leaf and the offset is 1.
template <class B>
using pair_or_letter = choice<letter_pair<B>, letter<B>>;

// One row of the table, run under each policy. The expectations are those of a tree builder; the
// test replaces tree_nodes by 0 for the recognizer.
struct combinator_case {
  const char* name;
  runners run;
  std::string_view text;  // a literal, so NUL-terminated
  bool matched;
  std::ptrdiff_t end;  // cursor offset after the match, 0 on failure
  int tree_nodes;      // nodes in the tree after a tree builder's run
};

using digits = range_run<'0', '9'>;
using word_digits = peg::word_run<'0', '9'>;
using quoted_plain = peg::word_run<0x20, 0x7F, '"', '\\'>;
using high_bytes = range_run<0x80, 0xff>;
using ab = seq<one<'a'>, one<'b'>>;
using deep = seq<one<'('>, seq<one<'a'>, seq<one<'b'>, one<'c'>>>>;
using plus_one = seq<one<'+'>, one<'1'>>;
using identifier_start = ranges<'a', 'z', 'A', 'Z', '_'>;
using string_character = seq<not_at<one<'"'>>, any>;
// A run of blanks that may be empty, before an end test.
using blanks = star<one<' '>>;

// Rows with plain matchers expect 0 nodes under every policy, as nothing in them builds a leaf or
// a node. Bytes from 0x80 up appear in texts and bounds because char may be signed, and a signed
// comparison would put them below the ASCII characters. The text "\x80\xff" "1" is written as two
// literals because a hex escape takes in every hex digit that follows, the 1 included. A row's
// name becomes part of a test name, so it must be unique and made of letters, digits and
// underscores.
const combinator_case combinator_cases[] = {
    {"char_matches", plain<one<'a'>>, "ab", true, 1, 0},
    {"char_other", plain<one<'a'>>, "b", false, 0, 0},
    {"char_empty_text", plain<one<'a'>>, "", false, 0, 0},
    {"char_high_byte", plain<one<'a'>>, "\xe1", false, 0, 0},
    {"char_matches_high_byte", plain<one<0xe1>>, "\xe1", true, 1, 0},
    {"alternatives_second", plain<one<'+', '-'>>, "-1", true, 1, 0},
    {"alternatives_none", plain<one<'+', '-'>>, "*", false, 0, 0},
    {"run_longest", plain<digits>, "123+4", true, 3, 0},
    {"run_to_terminator", plain<digits>, "007", true, 3, 0},
    {"run_needs_one", plain<digits>, "+1", false, 0, 0},
    {"run_empty_text", plain<digits>, "", false, 0, 0},
    {"run_stops_at_high_byte", plain<digits>, "12\xb2", true, 2, 0},
    {"run_of_high_bytes_unsigned", plain<high_bytes>,
     "\x80\xff"
     "1",
     true, 2, 0},
    {"word_run_longer_than_a_word", plain<word_digits>, "0123456789012345678x", true, 19, 0},
    {"word_run_to_terminator", plain<word_digits>, "007", true, 3, 0},
    {"word_run_needs_one", plain<word_digits>, "x1", false, 0, 0},
    {"word_run_empty_text", plain<word_digits>, "", false, 0, 0},
    {"word_run_stops_at_excluded", plain<quoted_plain>, "ab c\\d", true, 4, 0},
    {"word_run_stops_at_high_byte", plain<quoted_plain>, "caf\xc3\xa9", true, 3, 0},
    {"any_character", plain<any>, "ab", true, 1, 0},
    {"any_high_byte", plain<any>, "\xff", true, 1, 0},
    {"any_not_the_terminator", plain<any>, "", false, 0, 0},
    {"ranges_first_range", plain<identifier_start>, "q1", true, 1, 0},
    {"ranges_lower_bound", plain<identifier_start>, "A", true, 1, 0},
    {"ranges_upper_bound", plain<identifier_start>, "z", true, 1, 0},
    {"ranges_single_character", plain<identifier_start>, "_", true, 1, 0},
    {"ranges_between_ranges", plain<identifier_start>, "[", false, 0, 0},
    {"ranges_below_all", plain<identifier_start>, "9", false, 0, 0},
    {"ranges_high_byte", plain<identifier_start>, "\xe1", false, 0, 0},
    {"ranges_terminator", plain<identifier_start>, "", false, 0, 0},
    {"ranges_of_high_bytes_unsigned", plain<ranges<0x80, 0xbf>>, "\xbf", true, 1, 0},
    {"ranges_one_character_only", plain<ranges<'x'>>, "xx", true, 1, 0},
    {"literal_matches", plain<literal<"true">>, "true,", true, 4, 0},
    {"literal_whole_text", plain<literal<"true">>, "true", true, 4, 0},
    {"literal_cut_by_terminator", plain<literal<"true">>, "tru", false, 0, 0},
    {"literal_last_differs", plain<literal<"true">>, "truE", false, 0, 0},
    {"literal_first_differs", plain<literal<"true">>, "frue", false, 0, 0},
    {"literal_of_high_bytes", plain<literal<"\xc3\xa9">>, "\xc3\xa9!", true, 2, 0},
    {"sequence_matches", plain<ab>, "abc", true, 2, 0},
    {"sequence_fails_at_last", plain<ab>, "ac", false, 0, 0},
    {"sequence_fails_at_terminator", plain<ab>, "a", false, 0, 0},
    {"nested_sequence_restores_outermost", plain<deep>, "(abd", false, 0, 0},
    {"nested_sequence_matches", plain<deep>, "(abc)", true, 4, 0},
    {"choice_first", plain<choice<ab, one<'a'>>>, "ab", true, 2, 0},
    {"choice_second_from_same_place", plain<choice<ab, seq<one<'a'>, one<'c'>>>>, "ac", true, 2, 0},
    {"choice_none", plain<choice<ab, one<'c'>>>, "ad", false, 0, 0},
    {"star_many", plain<star<one<'a'>>>, "aaab", true, 3, 0},
    {"star_none", plain<star<one<'a'>>>, "b", true, 0, 0},
    {"star_empty_text", plain<star<one<'a'>>>, "", true, 0, 0},
    {"star_undoes_partial_iteration", plain<star<plus_one>>, "+1+1+x", true, 4, 0},
    {"plus_many", plain<plus<one<'a'>>>, "aab", true, 2, 0},
    {"plus_none", plain<plus<one<'a'>>>, "b", false, 0, 0},
    {"opt_present", plain<opt<ab>>, "abc", true, 2, 0},
    {"opt_absent", plain<opt<ab>>, "ac", true, 0, 0},
    {"opt_empty_text", plain<opt<ab>>, "", true, 0, 0},
    {"at_matching", plain<at<ab>>, "abc", true, 0, 0},
    {"at_not_matching", plain<at<ab>>, "ac", false, 0, 0},
    {"at_empty_text", plain<at<any>>, "", false, 0, 0},
    {"not_at_matching", plain<not_at<ab>>, "abc", false, 0, 0},
    {"not_at_not_matching", plain<not_at<ab>>, "ac", true, 0, 0},
    {"not_at_any_is_the_end", plain<not_at<any>>, "", true, 0, 0},
    {"string_character_other", plain<string_character>, "x\"", true, 1, 0},
    {"string_character_quote", plain<string_character>, "\"x", false, 0, 0},
    {"string_character_terminator", plain<string_character>, "", false, 0, 0},
    {"end_of_text_stays_on_terminator", plain<end_of_text>, "", true, 0, 0},
    {"end_of_text_on_character", plain<end_of_text>, "a", false, 0, 0},
    {"end_of_text_on_blank", plain<end_of_text>, " ", false, 0, 0},
    {"end_after_blanks", plain<seq<one<'1'>, blanks, end_of_text>>, "1  ", true, 3, 0},
    {"end_after_blanks_fails_on_tab", plain<seq<one<'1'>, blanks, end_of_text>>, "1 \t", false, 0,
     0},
    // Rules that link nodes in the tree builders.
    {"leaf_linked", built<letter>, "ab", true, 1, 1},
    {"node_with_two_leaves", built<letter_pair>, "ab", true, 2, 3},
    {"node_failing_links_nothing", built<letter_pair>, "a1", false, 0, 0},
    {"opt_leaf_present", built<opt_letter_then_one>, "a1", true, 2, 1},
    {"opt_leaf_absent", built<opt_letter_then_one>, "1", true, 1, 0},
    {"opt_failed_step_rolled_back", built<opt_step>, "a+", true, 0, 0},
    {"opt_step_kept", built<opt_step>, "a=", true, 2, 1},
    {"at_leaf_links_nothing", built<at_letter>, "a", true, 0, 0},
    {"at_node_links_nothing", built<at_pair>, "ab", true, 0, 0},
    {"at_failed_node_links_nothing", built<at_pair>, "a1", false, 0, 0},
    {"not_at_node_links_nothing", built<not_at_pair>, "ab", false, 0, 0},
    {"not_at_failed_node_links_nothing", built<not_at_pair>, "a1", true, 0, 0},
    {"star_keeps_whole_steps_only", built<star_of_steps>, "a,b,c", true, 4, 2},
    {"choice_after_failed_step", built<choice_after_step>, "a,", true, 2, 1},
    {"choice_failed_node_then_leaf", built<pair_or_letter>, "a1", true, 1, 1},
};

// The result ends up in test names, where GoogleTest accepts only letters, digits and underscores,
// and two policies with the same name would clash.
std::string policy_name(policy p) {
  switch (p) {
    case policy::recognize:
      return "recognize";
    case policy::parse_tree:
      return "parse_tree";
    case policy::syntax_tree:
      return "syntax_tree";
    case policy::compact_parse_tree:
      return "compact_parse_tree";
    case policy::compact_syntax_tree:
      break;
  }
  return "compact_syntax_tree";
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type it prints.
void PrintTo(const combinator_case& c, std::ostream* out) {
  *out << c.name;
}

void PrintTo(policy p, std::ostream* out) {
  *out << policy_name(p);
}

class combinator_test : public testing::TestWithParam<std::tuple<combinator_case, policy>> {};

TEST_P(combinator_test, matches_as_specified) {
  const auto& [c, p] = GetParam();
  // Picks the instantiation for this policy, then runs it on the row's text.
  const outcome result = c.run.under(p)(c.text);
  EXPECT_EQ(result.matched, c.matched);
  // Compared for failed matches too, where the row says 0: a matcher that fails must put the
  // cursor back. "(abd" fails three sequences deep, after three characters, and still has to end
  // at 0.
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.nodes, p == policy::recognize ? 0 : c.tree_nodes);
  EXPECT_TRUE(result.consistent);
}

// Combine makes one test for each pair of row and policy, named after both, such as
// char_matches_recognize.
INSTANTIATE_TEST_SUITE_P(
    table, combinator_test,
    testing::Combine(testing::ValuesIn(combinator_cases),
                     testing::Values(policy::recognize, policy::parse_tree, policy::syntax_tree,
                                     policy::compact_parse_tree, policy::compact_syntax_tree)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + policy_name(std::get<1>(info.param));
    });

// Checked at compile time: combinators nested in one another still satisfy the matcher concept,
// with the recognizer's context as well as with the classic and compact tree contexts.
static_assert(peg::matcher<seq<ab, star<digits>>, peg::no_tree>);
static_assert(peg::matcher<end_of_text, peg::tree_context>);
static_assert(peg::matcher<not_at<literal<"x">>, peg::tree_context>);
static_assert(peg::matcher<not_at<literal<"x">>, peg::compact_tree_context>);

}  // namespace
