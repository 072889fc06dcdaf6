// The engine's runs without a trace take the rewritten program (classes under `?`, `*` and `+`,
// sequences of classes, look-aheads at a class, first-byte tables of choices, runs tested many
// bytes at a time). On grammars made of those forms, the recognizer's and the builds' verdicts
// and syntax trees are the ones derived by hand from the grammar, and the builds acquire and
// release nodes as the traced build (which runs the instructions as written) does.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "build_record.hpp"
#include "engine/engine.hpp"
#include "engine/grammar.hpp"
#include "peg/tree_context.hpp"

namespace {

namespace engine = peg_trees::engine;
namespace support = peg_trees::testing;

struct fast_case {
  const char* name;
  const char* grammar;
  std::string text;
  bool accepted;
  const char* tree;  // the syntax tree when accepted
};

// Numbers, words and four hex digits: `'-'?` and `('.' digits)?` are one test and an option of
// a sequence, `[0-9]+` is reached through a plain rule, `'#' h h h h` is a sequence of classes,
// and `item` a choice decided by the first byte.
const char* const tokens =
    "node:keep top <- item (',' item)* !.\n"
    "item <- num / word / hex4\n"
    "leaf num <- '-'? digits ('.' digits)?\n"
    "digits <- [0-9]+\n"
    "leaf word <- [a-z]+\n"
    "leaf hex4 <- '#' h h h h\n"
    "h <- [0-9a-f]\n";

// Look-aheads at a class.
const char* const looks =
    "node:keep top <- (name / digit)* !.\n"
    "leaf name <- ![0-9] [a-z0-9]+\n"
    "leaf digit <- &[0-9] [0-9]\n";

// Runs of a class of one range, of more ranges than the wide test takes, and of bytes above
// ASCII.
const char* const runs =
    "node:keep top <- one ' ' many ' ' high !.\n"
    "leaf one <- [a-z]+\n"
    "leaf many <- [acegikmoqsuwy]+\n"
    "leaf high <- [\\x80-\\xFF]+\n";

// Rules that build nothing inside run as scanners (one loop over straight-line code): numbers
// with an option decided by its first byte, a choice of '0' and a digit run, and options that
// give back what they read when they fail part-way (`1.` leaves the point, `1e` the letter).
const char* const numbers =
    "node:keep top <- num (',' num)* !.\n"
    "leaf num <- '-'? ('0' / [1-9] [0-9]*) ('.' [0-9]+)? ([eE] [+-]? [0-9]+)?\n";

// Strings of printable ASCII, escapes and two- and three-byte UTF-8 sequences (RFC 3629: no
// overlong three-byte form, so E0 needs a second byte of A0 and above).
const char* const strings =
    "node:keep top <- str* !.\n"
    "leaf str <- '\"' ([\\x20-\\x21\\x23-\\x5B\\x5D-\\x7F] / '\\\\' [\"\\\\n]\n"
    "                / [\\xC2-\\xDF] [\\x80-\\xBF] / '\\xE0' [\\xA0-\\xBF] [\\x80-\\xBF])* '\"'\n";

// Look-aheads at sequences and classes inside a scanner: a comment runs up to the first `*/`,
// a keyword must not go on with a letter.
const char* const scanned_looks =
    "node:keep top <- (comment / kw / word)* !.\n"
    "leaf comment <- '/*' (!('*' '/') .)* '*/'\n"
    "leaf kw <- 'if' ![a-z]\n"
    "leaf word <- &[a-z] [a-z]+\n";

// A look-ahead at a class that a run of a wider class follows, after a literal: the run alone
// would take "x:dog!".
const char* const guarded =
    "node:keep top <- low* !.\n"
    "leaf low <- 'x:' &[a-c] [a-z]+ '!'\n";

// A repetition whose last try reads a byte and fails, which it gives back; an option whose
// alternatives all fail (one of them part-way), and one where no alternative can begin.
const char* const backtracking =
    "node:keep top <- s !.\n"
    "leaf s <- ('ab' / 'ac')* 'a' ('x' / 'yz' / 'y')?\n";

// Strings whose characters are runs of printable ASCII, escapes and well-formed UTF-8 (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF), as JSON writes them: the loop over
// the characters is one run. `rest` takes the bytes of 0x80 and above where `body` stopped, so
// the tree shows where the run ended.
#define UTF8_CHARACTERS                                                                     \
  "plain <- [\\x20-\\x21\\x23-\\x5B\\x5D-\\x7F]+\n"                                         \
  "esc <- '\\\\' [\"\\\\n]\n"                                                               \
  "utf8 <- &[\\xC2-\\xF4] ([\\xC2-\\xDF] c / '\\xE0' [\\xA0-\\xBF] c\n"                     \
  "  / [\\xE1-\\xEC\\xEE\\xEF] c c / '\\xED' [\\x80-\\x9F] c / '\\xF0' [\\x90-\\xBF] c c\n" \
  "  / [\\xF1-\\xF3] c c c / '\\xF4' [\\x80-\\x8F] c c)\n"                                  \
  "c <- [\\x80-\\xBF]\n"
const char* const utf8_strings =
    "node:keep top <- str* !.\n"
    "node:keep str <- '\"' body rest '\"'\n"
    "leaf body <- plain? ((esc / utf8) plain?)*\n"
    "leaf rest <- [\\x80-\\xFF]*\n" UTF8_CHARACTERS;

// An alternative before the UTF-8 sequence that begins with a byte of 0x80 and above: it must be
// tried at every character, so the loop is not one run.
const char* const utf8_after_a_high_alternative =
    "node:keep top <- '\"' ((x / esc / utf8) plain?)* '\"' !.\n"
    "leaf x <- '\\xE6\\x97\\xA5' 'Z'\n" UTF8_CHARACTERS;
#undef UTF8_CHARACTERS

std::string repeated(const std::string& unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += unit;
  }
  return out;
}

const fast_case fast_cases[] = {
    {"all_three_tokens", tokens, "-12.5,abc,#0f3a", true,
     "top[0,15)(num[0,5) word[6,9) hex4[10,15))"},
    // `7.` leaves the fraction out (no digit after the point), so the point is left over.
    {"fraction_without_digits", tokens, "7.,x", false, ""},
    {"hex_cut_short", tokens, "#0f3", false, ""},
    {"sign_alone", tokens, "-", false, ""},
    {"hex_with_a_letter_beyond_f", tokens, "#0f3g", false, ""},
    {"second_item_after_comma", tokens, "9,-0", true, "top[0,4)(num[0,1) num[2,4))"},
    {"not_at_a_digit_then_run", looks, "ab1", true, "top[0,3)(name[0,3))"},
    {"at_a_digit", looks, "1ab", true, "top[0,3)(digit[0,1) name[1,3))"},
    {"neither", looks, "a1 ", false, ""},
    {"runs_of_each_class", runs,
     repeated("a", 40) + " " + repeated("aceg", 5) + " " + repeated("\xC3\xA9", 10), true,
     "top[0,82)(one[0,40) many[41,61) high[62,82))"},
    {"byte_outside_the_many_ranges", runs, "ab aceb \xC3\xA9", false, ""},
    {"empty_text", runs, "", false, ""},
    {"numbers_of_each_form", numbers, "0,-0,12,1.5e+3,9E-07", true,
     "top[0,20)(num[0,1) num[2,4) num[5,7) num[8,14) num[15,20))"},
    {"number_at_the_end_of_the_text", numbers, "7", true, "top[0,1)(num[0,1))"},
    {"point_without_digits", numbers, "1.", false, ""},
    {"exponent_without_digits", numbers, "1.5e", false, ""},
    {"exponent_sign_without_digits", numbers, "2e+", false, ""},
    {"leading_zero", numbers, "01", false, ""},
    {"minus_alone", numbers, "-", false, ""},
    {"string_of_each_kind_of_character", strings, "\"a\\n\xC3\xA9\xE0\xA4\x80\"", true,
     "top[0,10)(str[0,10))"},
    {"two_strings", strings, R"("""a")", true, "top[0,5)(str[0,2) str[2,5))"},
    {"lead_byte_before_the_quote", strings, "\"\xC3\"", false, ""},
    {"overlong_three_bytes", strings, "\"\xE0\x80\x80\"", false, ""},
    {"lone_continuation_byte", strings, "\"\x80\"", false, ""},
    {"sequence_cut_by_the_end", strings, "\"\xC3", false, ""},
    {"string_cut_by_the_end", strings, "\"ab", false, ""},
    {"unknown_escape", strings, R"("\x")", false, ""},
    {"quote_below_the_printable_range", strings, "\"\x1F\"", false, ""},
    {"comment_then_word", scanned_looks, "/*a*b*/ifxif", true,
     "top[0,12)(comment[0,7) word[7,12))"},
    {"keyword_then_empty_comment", scanned_looks, "if/**/", true, "top[0,6)(kw[0,2) comment[2,6))"},
    {"comment_cut_by_the_end", scanned_looks, "/*a*", false, ""},
    {"look_ahead_admits_the_run", guarded, "x:ab!x:cat!", true, "top[0,11)(low[0,5) low[5,11))"},
    {"look_ahead_turns_the_run_away", guarded, "x:ab!x:dog!", false, ""},
    {"repetition_gives_back_its_last_try", backtracking, "abaca", true, "top[0,5)(s[0,5))"},
    {"option_after_a_failed_alternative", backtracking, "abay", true, "top[0,4)(s[0,4))"},
    {"option_no_alternative_begins", backtracking, "abaq", false, ""},
    {"repetition_then_nothing", backtracking, "ab", false, ""},
    {"utf8_run_of_each_length_with_an_escape", utf8_strings,
     "\"a\xC3\xA9\xE6\x97\xA5 x\\n\xF0\x9F\x98\x8A"
     "b\"",
     true, "top[0,17)(str[0,17)(body[1,16) rest[16,16)))"},
    {"utf8_run_longer_than_a_block", utf8_strings,
     "\"" + repeated("\xE6\x97\xA5\xE6\x9C\xAC ", 20) + "\"", true,
     "top[0,142)(str[0,142)(body[1,141) rest[141,141)))"},
    {"utf8_run_stops_at_an_overlong_form", utf8_strings, "\"\xC3\xA9\xE0\x80\x80\"", true,
     "top[0,7)(str[0,7)(body[1,3) rest[3,6)))"},
    {"utf8_run_stops_at_a_surrogate", utf8_strings, "\"a\xED\xA0\x80\"", true,
     "top[0,6)(str[0,6)(body[1,2) rest[2,5)))"},
    {"utf8_run_stops_above_the_last_code_point", utf8_strings, "\"\xF4\x90\x80\x80\"", true,
     "top[0,6)(str[0,6)(body[1,1) rest[1,5)))"},
    {"utf8_run_stops_at_an_overlong_four_bytes", utf8_strings, "\"\xF0\x8F\xBF\xBF\"", true,
     "top[0,6)(str[0,6)(body[1,1) rest[1,5)))"},
    {"utf8_run_stops_at_a_two_byte_overlong_lead", utf8_strings, "\"\xC0\xAF\"", true,
     "top[0,4)(str[0,4)(body[1,1) rest[1,3)))"},
    {"utf8_run_stops_at_a_sequence_the_quote_cuts", utf8_strings, "\"\xE6\x97\xA5\xE6\x97\"", true,
     "top[0,7)(str[0,7)(body[1,4) rest[4,6)))"},
    {"utf8_run_stops_at_a_lone_continuation", utf8_strings, "\"ab\x80\"", true,
     "top[0,5)(str[0,5)(body[1,3) rest[3,4)))"},
    {"utf8_sequence_cut_by_the_end", utf8_strings, "\"\xE6\x97", false, ""},
    {"utf8_string_cut_by_the_end", utf8_strings, "\"\xE6\x97\xA5", false, ""},
    {"utf8_high_alternative_tried_first", utf8_after_a_high_alternative,
     "\"\xC3\xA9\xE6\x97\xA5Z\"", true, "top[0,8)(x[3,7))"},
    {"utf8_high_alternative_not_taken", utf8_after_a_high_alternative, "\"\xC3\xA9\xE6\x97\xA5\"",
     true, "top[0,7)"},
};

class engine_fast_program : public ::testing::TestWithParam<fast_case> {};

TEST_P(engine_fast_program, gives_the_derived_verdict_and_tree) {
  const fast_case& c = GetParam();
  const engine::load_result loaded = engine::load(c.grammar);
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  const auto name = [&g](peg::rule_id id) { return g.rules.at(static_cast<std::size_t>(id)).name; };
  EXPECT_EQ(engine::recognize(g, c.text), c.accepted);
  const auto record = support::record_build(
      c.text, name,
      [&](peg::compact_tree_context& context) {
        return engine::build(g, engine::tree::syntax, c.text, context);
      },
      [&](engine::trace_context& context) {
        return engine::build(g, engine::tree::syntax, c.text, context);
      });
  EXPECT_EQ(record.accepted, c.accepted);
  EXPECT_EQ(record.tree, c.tree);
  engine::trace_context traced;
  engine::build(g, engine::tree::syntax, c.text, traced);
  EXPECT_EQ(record.allocated, traced.allocated_count());
  EXPECT_EQ(record.free, traced.free_count());
}

INSTANTIATE_TEST_SUITE_P(engine, engine_fast_program, ::testing::ValuesIn(fast_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rules of the grammars above that build nothing inside run as scanners, so that the table
// tests them.
TEST(engine_fast_program, rules_that_build_nothing_inside_are_scanners) {
  const std::pair<const char*, const char*> scanned[] = {
      {numbers, "num"}, {strings, "str"}, {scanned_looks, "comment"}, {backtracking, "s"}};
  for (const auto& [text, rule] : scanned) {
    SCOPED_TRACE(rule);
    const engine::load_result loaded = engine::load(text);
    ASSERT_TRUE(loaded.loaded.has_value());
    const engine::grammar& g = *loaded.loaded;
    const engine::rule* r = g.find(rule);
    ASSERT_NE(r, nullptr);
    const engine::fast_op& body = g.fast.ops[g.fast.bodies[r->id]];
    EXPECT_EQ(body.kind, engine::fast_kind::scan);
  }
}

// A recognizer runs calls of rules with a node inside scanners, and counts each call whose body
// runs as the builds do: `num` runs three times on three numbers (the repetition's last try
// fails at its ',' before calling it).
TEST(engine_fast_program, calls_inside_scanners_are_counted) {
  const engine::load_result loaded = engine::load(numbers);
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  const std::string text = "0,-0,1.5e3";
  engine::run_stats recognized;
  EXPECT_TRUE(engine::recognize(g, text, 1000, {}, &recognized));
  EXPECT_EQ(recognized.rule_runs, 3U);
  engine::run_stats built;
  peg::compact_tree_context context;
  EXPECT_TRUE(engine::build(g, engine::tree::syntax, text, context, {}, &built));
  EXPECT_EQ(built.rule_runs, 3U);
  EXPECT_EQ(g.fast_recognizer.ops[g.fast_recognizer.bodies[0]].kind, engine::fast_kind::scan);
  // The builds call `num` as its scanner followed by its leaf.
  bool leaf_scans = false;
  for (const engine::fast_op& f : g.fast.ops) {
    leaf_scans = leaf_scans || f.kind == engine::fast_kind::leaf_scan;
  }
  EXPECT_TRUE(leaf_scans);
}

// The loop over the characters of utf8_strings is one run in both programs; where an
// alternative before the UTF-8 sequence can begin with a byte of 0x80 and above, it is not.
TEST(engine_fast_program, utf8_loops_become_runs_only_where_no_other_alternative_is_high) {
  const auto has_run = [](const engine::fast_program& p) {
    bool found = false;
    for (const engine::fast_op& f : p.ops) {
      found = found || f.kind == engine::fast_kind::utf8_run;
    }
    return found;
  };
  const engine::load_result fused = engine::load(utf8_strings);
  ASSERT_TRUE(fused.loaded.has_value());
  EXPECT_TRUE(has_run(fused.loaded->fast));
  EXPECT_TRUE(has_run(fused.loaded->fast_recognizer));
  const engine::load_result kept = engine::load(utf8_after_a_high_alternative);
  ASSERT_TRUE(kept.loaded.has_value());
  EXPECT_FALSE(has_run(kept.loaded->fast));
  EXPECT_FALSE(has_run(kept.loaded->fast_recognizer));
}

// A choice nested deeper than a scanner keeps cursors for is not one scanner: its inner
// choices are, and the letters of the alphabet's first twenty each match where the nesting
// puts them.
TEST(engine_fast_program, nesting_deeper_than_a_scanner_takes) {
  std::string body = "'t'";
  for (char letter = 's'; letter >= 'a'; --letter) {
    std::string nested = "('";
    nested += letter;
    nested.append("' / ").append(body).append(")");
    body = std::move(nested);
  }
  const std::string text = "node:keep top <- deep+ !.\nleaf deep <- " + body + "\n";
  const engine::load_result loaded = engine::load(text);
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  EXPECT_NE(g.fast.ops[g.fast.bodies[g.find("deep")->id]].kind, engine::fast_kind::scan);
  EXPECT_FALSE(g.fast.scan_code.empty());
  const std::string letters = "atbs";
  EXPECT_TRUE(engine::recognize(g, letters));
  EXPECT_FALSE(engine::recognize(g, "atu"));
  peg::compact_tree_context context;
  ASSERT_TRUE(engine::build(g, engine::tree::syntax, letters, context));
  const auto name = [&g](peg::rule_id id) { return g.rules.at(static_cast<std::size_t>(id)).name; };
  EXPECT_EQ(support::dump_tree(context.root(), letters.data(), letters.size(), name),
            "top[0,4)(deep[0,1) deep[1,2) deep[2,3) deep[3,4))");
}

// A run stops at the first byte outside its class wherever that byte falls: within the first
// bytes tested one at a time, within a block tested at once, or after it; and a run that goes
// on to the end of the text ends there. The class has four ranges with a byte between them
// ('d') as the stop.
TEST(engine_fast_program, runs_end_at_the_first_byte_outside_the_class) {
  const engine::load_result loaded = engine::load(
      "node:keep top <- w 'd' !. / w !.\n"
      "leaf w <- [a-cx-z0-9_]+\n");
  ASSERT_TRUE(loaded.loaded.has_value());
  const engine::grammar& g = *loaded.loaded;
  const std::string members = "abc_0123456789xyz";
  for (std::size_t length = 1; length <= 70; ++length) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i) {
      run += members[i % members.size()];
    }
    for (const bool stopped : {true, false}) {
      const std::string text = stopped ? run + "d" : run;
      SCOPED_TRACE(text);
      EXPECT_TRUE(engine::recognize(g, text));
      EXPECT_FALSE(engine::recognize(g, run + "dd"));
      peg::compact_tree_context context;
      ASSERT_TRUE(engine::build(g, engine::tree::syntax, text, context));
      const peg::compact_node* top = context.root();
      ASSERT_NE(top, nullptr);
      ASSERT_NE(top->child, nullptr);
      EXPECT_EQ(peg::node_end(*top->child) - text.data(), static_cast<std::ptrdiff_t>(length));
    }
  }
}

}  // namespace
