// Texts that end where their storage does: every entry point reads no byte outside the text it
// is given (the sanitizer build checks each on blocks of exactly the text's size, with no NUL
// after them), no span reaches past it, and the report pass ends with a report on any text.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/expression_grammar.hpp"
#include "peg/error_report.hpp"
#include "peg/peg_tree.hpp"
#include "peg/trace.hpp"
#include "peg/trace_event.hpp"
#include "tests/tree_dump.hpp"

namespace {

// A copy of `text` in a heap block of exactly its size: the byte after it is outside the block.
class exact_block {
 public:
  explicit exact_block(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    std::memcpy(bytes_.get(), text.data(), text.size());
  }
  [[nodiscard]] std::string_view view() const noexcept { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;  // NOLINT(*-avoid-c-arrays): the exact-size block under test
  std::size_t size_;
};

constexpr peg::rule_id list_id = 1;
constexpr peg::rule_id word_id = 2;

// Lines of lower-case words, each ended by a line break or by the end of the text: the common
// idiom, whose last iteration matches end_of_text and must leave the next one nothing to read.
template <class Build>
struct lines_grammar {
  struct word : Build::template leaf<word_id, peg::word_run<'a', 'z'>> {};
  struct line : peg::seq<word, peg::choice<peg::one<'\n'>, peg::end_of_text>> {};
  struct text : Build::template node<list_id, peg::seq<peg::star<line>, peg::end_of_text>> {};
};

std::string dump(const peg::tree_node* node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (!out.empty()) {
      out += ' ';
    }
    if (node->id == word_id) {
      out.append(node->begin, node->end);
      continue;
    }
    out += "list(" + dump(node->child) + ')';
  }
  return out;
}

// Every span of the chain lies in [begin, end].
bool spans_inside(const peg::tree_node* node, const char* begin, const char* end) {
  for (; node != nullptr; node = node->next) {
    if (node->begin < begin || node->end > end || node->begin > node->end ||
        !spans_inside(node->child, begin, end)) {
      return false;
    }
  }
  return true;
}

struct lines_case {
  const char* name;
  std::string text;
  bool matched;
  std::string tree;  // on success; the root spans the whole text
};

void PrintTo(const lines_case& c, std::ostream* out) {
  *out << c.name;
}

const std::string long_word(40, 'q');

using expression_syntax = peg_trees::syntax_tree_grammar;

// Derived by hand from the grammar: a line is a word and a line break or the end; an empty line,
// a blank or a NUL stops the repetition before the end, and the text fails there.
const lines_case lines_cases[] = {
    {"empty", "", true, "list()"},
    {"one_line", "ab", true, "list(ab)"},
    {"two_lines", "ab\ncd", true, "list(ab cd)"},
    {"closing_line_break", "ab\ncd\n", true, "list(ab cd)"},
    {"long_word_at_the_end", "x\n" + long_word, true, "list(x " + long_word + ")"},
    {"long_word_before_a_break", long_word + "\n", true, "list(" + long_word + ")"},
    {"empty_line", "ab\n\ncd", false, ""},
    {"blank_inside", "ab cd", false, ""},
    {"nul_inside", std::string("ab\0cd", 5), false, ""},
    {"line_break_alone", "\n", false, ""},
};

// How the text reaches peg::parse.
enum class storage { exact_block, string, sub_view };

struct parsed {
  bool matched;
  std::string tree;
  bool spans_inside;
  bool root_spans_text;
  std::ptrdiff_t end;  // where the match ended, from the text's start; -1 on failure
};

parsed parse_lines(std::string_view text) {
  peg::tree_context context;
  peg::cursor end = nullptr;
  const bool matched = peg::parse<lines_grammar<peg::build_parse_tree>::text>(text, context, &end);
  const peg::tree_node* root = context.root();
  return {matched, dump(root), spans_inside(root, text.data(), text.data() + text.size()),
          root != nullptr && root->begin == text.data() && root->end == text.data() + text.size(),
          matched ? end - text.data() : -1};
}

parsed parse_lines(const std::string& text) {
  peg::tree_context context;
  peg::cursor end = nullptr;
  const bool matched = peg::parse<lines_grammar<peg::build_parse_tree>::text>(text, context, &end);
  const peg::tree_node* root = context.root();
  return {matched, dump(root), spans_inside(root, text.data(), text.data() + text.size()),
          root != nullptr && root->begin == text.data() && root->end == text.data() + text.size(),
          matched ? end - text.data() : -1};
}

parsed parse_lines_as(storage kind, const std::string& text) {
  switch (kind) {
    case storage::exact_block: {
      const exact_block block(text);
      return parse_lines(block.view());
    }
    case storage::string:
      return parse_lines(text);
    case storage::sub_view: {
      // More lines after the view, which the parse must not see.
      const std::string larger = text + "zz\nyy";
      return parse_lines(std::string_view(larger).substr(0, text.size()));
    }
  }
  return {};
}

class lines_test : public testing::TestWithParam<std::tuple<lines_case, storage>> {};

TEST_P(lines_test, end_inside_the_text) {
  const auto& [c, kind] = GetParam();
  const parsed got = parse_lines_as(kind, c.text);
  EXPECT_EQ(got.matched, c.matched);
  EXPECT_TRUE(got.spans_inside);
  if (c.matched) {
    EXPECT_EQ(got.tree, c.tree);
    EXPECT_TRUE(got.root_spans_text);
    EXPECT_EQ(got.end, static_cast<std::ptrdiff_t>(c.text.size()));
  } else {
    EXPECT_EQ(got.tree, "");
  }
}

TEST_P(lines_test, recognized_inside_the_text) {
  const auto& [c, kind] = GetParam();
  peg::recognizer_context context;
  using text_rule = lines_grammar<peg::recognize>::text;
  bool matched = false;
  if (kind == storage::string) {
    matched = peg::parse<text_rule>(c.text, context);
  } else {
    const exact_block block(c.text);
    matched = peg::parse<text_rule>(block.view(), context);
  }
  EXPECT_EQ(matched, c.matched);
}

INSTANTIATE_TEST_SUITE_P(table, lines_test,
                         testing::Combine(testing::ValuesIn(lines_cases),
                                          testing::Values(storage::exact_block, storage::string,
                                                          storage::sub_view)),
                         [](const auto& info) {
                           const storage kind = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (kind == storage::exact_block ? "_exact_block"
                                   : kind == storage::string    ? "_string"
                                                                : "_sub_view");
                         });

// The idiom through a call, where the compiler cannot see that a line may match the empty text:
// at the end an empty word and end_of_text match without moving, and the repetition ends there
// (the checked build stops with its report instead).
template <class Build>
struct called_lines_grammar {
  struct word : Build::template leaf<word_id, peg::word_run<'a', 'z'>> {};
  struct line : peg::seq<peg::opt<word>, peg::choice<peg::one<'\n'>, peg::end_of_text>> {};
  struct text
      : Build::template node<list_id, peg::seq<peg::star<peg::outlined<line>>, peg::end_of_text>> {
  };
};

TEST(text_bounds, lines_through_a_call_end_at_the_text_end) {
  const exact_block block("ab\ncd");
  peg::tree_context context;
#if PEG_CHECKED
  EXPECT_DEATH(static_cast<void>(peg::parse<called_lines_grammar<peg::build_parse_tree>::text>(
                   block.view(), context)),
               "matched the empty text");
#else
  ASSERT_TRUE(peg::parse<called_lines_grammar<peg::build_parse_tree>::text>(block.view(), context));
  EXPECT_EQ(dump(context.root()), "list(ab cd)");
  EXPECT_EQ(context.root()->end, block.view().data() + 5);
#endif
}

// A string shrunk by resize keeps its old bytes after the new terminator; the tree ends at the
// terminator.
TEST(text_bounds, a_shrunk_string_ends_at_its_size) {
  std::string text = "ab\ncd";
  text.resize(2);
  const parsed got = parse_lines(text);
  EXPECT_TRUE(got.matched);
  EXPECT_EQ(got.tree, "list(ab)");
  EXPECT_TRUE(got.root_spans_text);
  EXPECT_EQ(got.end, 2);
}

// A sub-view of digits inside a longer run: the run stops at the view's end.
TEST(text_bounds, a_sub_view_of_a_longer_run_is_parsed_alone) {
  struct digits : peg::seq<peg::range_run<'0', '9'>, peg::end_of_text> {};
  const std::string larger = "1234567";
  const std::string_view view = std::string_view(larger).substr(0, 3);
  peg::recognizer_context context;
  peg::cursor end = nullptr;
  ASSERT_TRUE(peg::parse<digits>(view, context, &end));
  EXPECT_EQ(end, larger.data() + 3);
}

// Literals and character arrays: an array holding no NUL is all text, and is copied.
TEST(text_bounds, character_arrays_end_at_their_first_nul_or_their_size) {
  struct digits : peg::seq<peg::range_run<'0', '9'>, peg::end_of_text> {};
  peg::recognizer_context context;
  peg::cursor end = nullptr;
  EXPECT_TRUE(peg::parse<digits>("123", context, &end));
  const char unterminated[] = {'4', '5'};
  ASSERT_TRUE(peg::parse<digits>(unterminated, context, &end));
  EXPECT_EQ(end, unterminated + 2);
  const char early_nul[] = {'6', '\0', '7'};
  ASSERT_TRUE(peg::parse<digits>(early_nul, context, &end));
  EXPECT_EQ(end, early_nul + 1);
}

// A trace over a copied view counts from the view's start: the whole text "2*3" is matched over
// [0, 3), and end_of_text at 3 without moving.
TEST(text_bounds, a_trace_over_a_view_counts_from_its_start) {
  const exact_block block("2*3");
  peg::trace_context<> context;
  context.set_trace_filter(peg::trace_filter{}.include<peg::end_of_text>());
  ASSERT_TRUE(peg::parse<expression_syntax::whole_text>(block.view(), context));
  bool expr_matched = false;
  bool end_matched = false;
  for (const peg::trace_event& event : context.trace().events()) {
    EXPECT_LE(event.end, 3U);
    expr_matched =
        expr_matched || (event.step == peg::trace_step::match && event.rule == peg_trees::expr_id &&
                         event.begin == 0 && event.end == 3);
    end_matched = end_matched || (event.step == peg::trace_step::terminal_match &&
                                  event.begin == 3 && event.end == 3);
  }
  EXPECT_TRUE(expr_matched);
  EXPECT_TRUE(end_matched);
}

// ---------------------------------------------------------------------------------------------
// The report pass over views.

struct digits_then_semicolon : peg::seq<peg::range_run<'0', '9'>, peg::one<';'>> {};
struct digits_semicolon_end : peg::seq<peg::range_run<'0', '9'>, peg::one<';'>, peg::end_of_text> {
};

struct view_report_case {
  const char* name;
  std::string storage;  // the bytes the view is taken from
  std::size_t size;     // the view's length, from the storage's start
  bool to_the_end;      // the grammar ends with end_of_text
  std::size_t offset;
  std::vector<std::string> expected;
  peg::error_reason reason;
};

void PrintTo(const view_report_case& c, std::ostream* out) {
  *out << c.name;
}

// By hand: a run that matched notes the byte where it stopped, a class the byte it failed at.
const view_report_case view_report_cases[] = {
    {"sub_view_ends_the_run",
     "1234;67",
     3,
     false,
     3,
     {"[0-9]", "';'"},
     peg::error_reason::missing_token},
    {"whole_block", "12", 2, false, 2, {"[0-9]", "';'"}, peg::error_reason::missing_token},
    {"empty_block", "", 0, false, 0, {"[0-9]"}, peg::error_reason::missing_token},
    {"text_after_the_end", "12;3", 4, true, 3, {"end of text"}, peg::error_reason::missing_token},
    {"sub_view_before_more_text", "12;3", 3, true, 2, {"[0-9]"}, peg::error_reason::missing_token},
    {"nul_in_the_view",
     std::string("12\0", 3),
     3,
     false,
     2,
     {"[0-9]", "';'"},
     peg::error_reason::nul_byte},
};

class view_report_test : public testing::TestWithParam<view_report_case> {};

TEST_P(view_report_test, reports_inside_the_view) {
  const view_report_case& c = GetParam();
  const exact_block block(c.storage);
  const std::string_view view = block.view().substr(0, c.size);
  peg::error_context<> context;
  const peg::error_report report = c.to_the_end
                                       ? peg::report_error<digits_semicolon_end>(view, context)
                                       : peg::report_error<digits_then_semicolon>(view, context);
  EXPECT_EQ(report.offset, c.offset);
  EXPECT_EQ(report.column, c.offset + 1);
  EXPECT_EQ(report.expected, c.expected);
  EXPECT_EQ(report.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(table, view_report_test, testing::ValuesIn(view_report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The written report shows the view's line alone, with the caret one past its last byte.
TEST(view_report, is_written_from_the_view_alone) {
  const std::string larger = "123;4567";
  const exact_block block(std::string_view(larger).substr(0, 3));
  peg::error_context<> context;
  const peg::error_report report = peg::report_error<digits_then_semicolon>(block.view(), context);
  std::ostringstream out;
  peg::write_error(out, "t", block.view(), report);
  EXPECT_EQ(out.str(), "t:1:4: error: expected [0-9] or ';'\n123\n   ^\n");
}

// ---------------------------------------------------------------------------------------------
// The depth limit in the report pass.

// Nesting whose recursion follows a character: '(' nest ')' / '-'? [a-z]+.
struct nest : peg::choice<peg::seq<peg::one<'('>, peg::outlined<nest>, peg::one<')'>>,
                          peg::seq<peg::opt<peg::one<'-'>>, peg::plus<peg::ranges<'a', 'z'>>>> {};

std::string nested(std::size_t depth, const char* inner) {
  return std::string(depth, '(') + inner + std::string(depth, ')');
}

template <class Rule, class Base>
peg::error_report deep_report(const std::string& text) {
  peg::error_context<Base> context;
  return peg::report_error<Rule>(text, context);
}

struct depth_report_case {
  const char* name;
  peg::error_report (*report)(const std::string&);
  std::string text;
  std::size_t offset;  // of the refused level
};

void PrintTo(const depth_report_case& c, std::ostream* out) {
  *out << c.name;
}

using expression_text = peg_trees::recognizer_grammar::whole_text;

// The default limit is 1000 calls; the entry rule is no call, so the 1001st call, which would
// begin after 1001 opening parentheses, is refused at offset 1001.
const depth_report_case depth_report_cases[] = {
    {"expression_100000_deep", deep_report<expression_text, peg::recognizer_context>,
     nested(100000, "1"), 1001},
    {"expression_on_an_empty_base", deep_report<expression_text, peg::no_tree>, nested(100000, "1"),
     1001},
    {"recursion_after_a_character", deep_report<nest, peg::recognizer_context>, nested(2000, "x"),
     1001},
    {"unclosed_far_past_the_limit", deep_report<nest, peg::no_tree>, std::string(5000, '('), 1001},
};

class depth_report_test : public testing::TestWithParam<depth_report_case> {};

TEST_P(depth_report_test, names_the_depth_limit_at_the_refused_level) {
  const depth_report_case& c = GetParam();
  const peg::error_report report = c.report(c.text);
  EXPECT_EQ(report.reason, peg::error_reason::depth_limit);
  EXPECT_EQ(report.offset, c.offset);
  EXPECT_EQ(report.line, 1U);
  EXPECT_EQ(report.column, c.offset + 1);
  EXPECT_EQ(peg::error_message(report), "nested too deeply");
}

INSTANTIATE_TEST_SUITE_P(table, depth_report_test, testing::ValuesIn(depth_report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Within the limit the same grammar reports the missing token.
TEST(depth_report, within_the_limit_the_token_is_reported) {
  const std::string text = std::string(999, '(') + "-";
  const peg::error_report report = deep_report<nest, peg::recognizer_context>(text);
  EXPECT_EQ(report.reason, peg::error_reason::missing_token);
  EXPECT_EQ(report.offset, 1000U);
  EXPECT_EQ(report.expected, (std::vector<std::string>{"[a-z]"}));
}

#if !PEG_CHECKED
// Left recursion, which the checked build stops with a report of its own, re-enters the rule at
// offset 0 until the limit refuses a level there.
struct left_list;
struct left_item : peg::ranges<'a', 'z'> {};
struct left_list
    : peg::choice<peg::seq<peg::outlined<left_list>, peg::one<','>, left_item>, left_item> {};

TEST(depth_report, left_recursion_ends_at_the_limit) {
  for (const auto report :
       {deep_report<left_list, peg::recognizer_context>, deep_report<left_list, peg::no_tree>}) {
    const peg::error_report got = report("a,b");
    EXPECT_EQ(got.reason, peg::error_reason::depth_limit);
    EXPECT_EQ(got.offset, 0U);
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// A tree context used for parse after parse.

struct reuse_case {
  const char* name;
  std::string earlier;
  bool earlier_matches;
  bool cleared;  // whether clear() is called between the parses
  std::string text;
  std::string tree;  // the syntax tree of `text`, derived by hand
};

void PrintTo(const reuse_case& c, std::ostream* out) {
  *out << c.name;
}

const reuse_case reuse_cases[] = {
    {"after_a_larger_tree", "1+2*3", true, true, "(4)", "int[1,2)"},
    {"after_a_larger_tree_not_cleared", "1+2*3", true, false, "(4)", "int[1,2)"},
    {"after_a_failed_parse", "1+", false, false, "2*3", "mexpr[0,3)(int[0,1) op[1,2) int[2,3))"},
    {"after_deep_nesting_not_cleared", "((((1))))", true, false, "1", "int[0,1)"},
};

class reuse_test : public testing::TestWithParam<reuse_case> {};

// Cleared by the caller or by the parse itself, a context gives the tree, the counts and the
// free list of a new one; after a failed parse, which leaves no tree, the next parse builds its
// tree at the root. Each text is a string of its own, so that a compact context's spans, which
// are read against the pool's text, are read against the new text, also in nodes that the
// failed parse left on the free list.
template <class Context>
void expect_reuse(const reuse_case& c) {
  Context reused;
  ASSERT_EQ(peg::parse<expression_syntax::whole_text>(c.earlier, reused), c.earlier_matches);
  if (c.cleared) {
    reused.clear();
  }
  ASSERT_TRUE(peg::parse<expression_syntax::whole_text>(c.text, reused));
  EXPECT_EQ(peg_trees::testing::dump_chain(reused.root(), c.text.data()), c.tree);
  EXPECT_EQ(reused.root()->next, nullptr);
  if (c.earlier_matches) {
    Context fresh;
    ASSERT_TRUE(peg::parse<expression_syntax::whole_text>(c.text, fresh));
    EXPECT_EQ(reused.allocated_count(), fresh.allocated_count());
    EXPECT_EQ(reused.free_count(), fresh.free_count());
  }
}

TEST_P(reuse_test, a_reused_context_builds_what_a_new_one_does) {
  {
    SCOPED_TRACE("tree_node");
    expect_reuse<peg::tree_context>(GetParam());
  }
  {
    SCOPED_TRACE("compact_node");
    expect_reuse<peg::compact_tree_context>(GetParam());
  }
}

// A view that may end where its storage does is parsed on a copy: a compact tree's spans, which
// are read against the pool's text, then lie in the view, and the context parses a new text
// once cleared.
TEST(reuse, a_compact_tree_over_a_copied_view_lies_in_the_view) {
  const exact_block block("1+2*3");
  peg::compact_tree_context context;
  ASSERT_TRUE(peg::parse<expression_syntax::whole_text>(block.view(), context));
  EXPECT_EQ(peg::node_begin(*context.root()), block.view().data());
  EXPECT_EQ(peg::node_end(*context.root()), block.view().data() + 5);
  EXPECT_EQ(peg_trees::testing::dump_chain(context.root(), block.view().data()),
            "expr[0,5)(int[0,1) op[1,2) mexpr[2,5)(int[2,3) op[3,4) int[4,5)))");
  context.clear();
  const std::string again = "(4)";
  ASSERT_TRUE(peg::parse<expression_syntax::whole_text>(again, context));
  EXPECT_EQ(peg_trees::testing::dump_chain(context.root(), again.data()), "int[1,2)");
}

// A traced context serves one build: its events have gone to the trace, so a second parse on it,
// of the same text or another, is refused in every build, the tree and the trace left as they were.
template <class Context>
void expect_second_parse_refused() {
  const std::string first = "1+2*3";
  for (const std::string& second : {first, std::string("(4)")}) {
    SCOPED_TRACE(second);
    Context reused;
    ASSERT_TRUE(peg::parse<expression_syntax::whole_text>(first, reused));
    const std::size_t events = reused.trace().events().size();
    EXPECT_THROW(static_cast<void>(peg::parse<expression_syntax::whole_text>(second, reused)),
                 std::logic_error);
    EXPECT_EQ(peg_trees::testing::dump_chain(reused.root(), first.data()),
              "expr[0,5)(int[0,1) op[1,2) mexpr[2,5)(int[2,3) op[3,4) int[4,5)))");
    EXPECT_EQ(reused.trace().events().size(), events);
  }
}

TEST(reuse, a_traced_context_that_holds_a_tree_refuses_a_second_parse) {
  expect_second_parse_refused<peg::trace_context<>>();
  expect_second_parse_refused<peg::trace_context<peg::compact_tree_context>>();
}

INSTANTIATE_TEST_SUITE_P(table, reuse_test, testing::ValuesIn(reuse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Block sizes known at run time.

struct sizes_case {
  const char* name;
  std::size_t first;
  std::size_t largest;
  bool valid;
};

const sizes_case sizes_cases[] = {
    {"no_node", 0, 1, false},
    {"no_node_at_all", 0, 0, false},
    {"first_above_largest", 4, 2, false},
    {"largest_past_the_bound", 1, peg::node_pool::block_sizes::max_nodes + 1, false},
    {"one_node", 1, 1, true},
    {"defaults", 256, 65536, true},
    {"largest_at_the_bound", 1, peg::node_pool::block_sizes::max_nodes, true},
};

class block_sizes_test : public testing::TestWithParam<sizes_case> {};

TEST_P(block_sizes_test, are_checked_when_made) {
  const sizes_case& c = GetParam();
  if (!c.valid) {
    EXPECT_THROW(static_cast<void>(peg::node_pool::block_sizes::checked(c.first, c.largest)),
                 std::invalid_argument);
    return;
  }
  const peg::node_pool::block_sizes sizes =
      peg::node_pool::block_sizes::checked(c.first, c.largest);
  EXPECT_EQ(sizes.first(), c.first);
  EXPECT_EQ(sizes.largest(), c.largest);
  // Three nodes from such a pool, written and read back.
  peg::node_pool pool(sizes);
  const char text[] = "abc";
  std::vector<peg::tree_node*> nodes;
  for (int i = 0; i < 3; ++i) {
    nodes.push_back(pool.acquire_node(i, text + i, text + i + 1));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[static_cast<std::size_t>(i)]->id, i);
    EXPECT_EQ(nodes[static_cast<std::size_t>(i)]->begin, text + i);
  }
  EXPECT_EQ(pool.allocated_count(), 3);
}

INSTANTIATE_TEST_SUITE_P(table, block_sizes_test, testing::ValuesIn(sizes_cases),
                         [](const auto& info) { return std::string(info.param.name); });

#if PEG_CHECKED
// A text promised to be followed by a NUL that is not stops the checked build at once.
TEST(terminated_text_death, a_broken_promise_stops_the_checked_build) {
  const char bytes[] = {'1', '2', '3'};
  EXPECT_DEATH(static_cast<void>(peg::terminated_text(bytes, 2)), "text\\[size\\] == '\\\\0'");
}
#endif

}  // namespace
