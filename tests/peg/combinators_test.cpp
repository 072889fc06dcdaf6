#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "peg/peg_tree.hpp"

namespace {

using peg::choice;
using peg::end_of_text;
using peg::one;
using peg::plus;
using peg::range_run;
using peg::seq;
using peg::spacing;
using peg::star;

template <class M>
bool run(peg::cursor& at) {
  peg::no_tree context;
  return M::match(at, context);
}

struct combinator_case {
  const char* name;
  bool (*match)(peg::cursor&);
  std::string_view text;  // a literal, so NUL-terminated
  bool matched;
  std::ptrdiff_t end;  // cursor offset after the match, 0 on failure
};

void PrintTo(const combinator_case& c, std::ostream* out) {
  *out << c.name;
}

using digits = range_run<'0', '9'>;
using high_bytes = range_run<0x80, 0xff>;
using ab = seq<one<'a'>, one<'b'>>;
using deep = seq<one<'('>, seq<one<'a'>, seq<one<'b'>, one<'c'>>>>;
using plus_one = seq<one<'+'>, one<'1'>>;

const combinator_case combinator_cases[] = {
    {"char_matches", run<one<'a'>>, "ab", true, 1},
    {"char_other", run<one<'a'>>, "b", false, 0},
    {"char_empty_text", run<one<'a'>>, "", false, 0},
    {"char_high_byte", run<one<'a'>>, "\xe1", false, 0},
    {"char_matches_high_byte", run<one<0xe1>>, "\xe1", true, 1},
    {"alternatives_second", run<one<'+', '-'>>, "-1", true, 1},
    {"alternatives_none", run<one<'+', '-'>>, "*", false, 0},
    {"run_longest", run<digits>, "123+4", true, 3},
    {"run_to_terminator", run<digits>, "007", true, 3},
    {"run_needs_one", run<digits>, "+1", false, 0},
    {"run_empty_text", run<digits>, "", false, 0},
    {"run_stops_at_high_byte", run<digits>, "12\xb2", true, 2},
    {"run_of_high_bytes_unsigned", run<high_bytes>,
     "\x80\xff"
     "1",
     true, 2},
    {"sequence_matches", run<ab>, "abc", true, 2},
    {"sequence_fails_at_last", run<ab>, "ac", false, 0},
    {"sequence_fails_at_terminator", run<ab>, "a", false, 0},
    {"nested_sequence_restores_outermost", run<deep>, "(abd", false, 0},
    {"nested_sequence_matches", run<deep>, "(abc)", true, 4},
    {"choice_first", run<choice<ab, one<'a'>>>, "ab", true, 2},
    {"choice_second_from_same_place", run<choice<ab, seq<one<'a'>, one<'c'>>>>, "ac", true, 2},
    {"choice_none", run<choice<ab, one<'c'>>>, "ad", false, 0},
    {"star_many", run<star<one<'a'>>>, "aaab", true, 3},
    {"star_none", run<star<one<'a'>>>, "b", true, 0},
    {"star_empty_text", run<star<one<'a'>>>, "", true, 0},
    {"star_undoes_partial_iteration", run<star<plus_one>>, "+1+1+x", true, 4},
    {"plus_many", run<plus<one<'a'>>>, "aab", true, 2},
    {"plus_none", run<plus<one<'a'>>>, "b", false, 0},
    {"spacing_blank_cr_lf", run<spacing>, " \r\n \tx", true, 4},
    {"spacing_not_tab", run<spacing>, "\t ", true, 0},
    {"spacing_other", run<spacing>, "x", true, 0},
    {"spacing_empty_text", run<spacing>, "", true, 0},
    {"spacing_high_byte", run<spacing>, "\xa0", true, 0},
    {"end_of_text_moves_past_terminator", run<end_of_text>, "", true, 1},
    {"end_of_text_on_character", run<end_of_text>, "a", false, 0},
    {"end_of_text_on_blank", run<end_of_text>, " ", false, 0},
    {"end_after_spacing", run<seq<one<'1'>, spacing, end_of_text>>, "1 \r\n", true, 5},
    {"end_after_spacing_fails_on_tab", run<seq<one<'1'>, spacing, end_of_text>>, "1 \t", false, 0},
};

class combinator_test : public testing::TestWithParam<combinator_case> {};

TEST_P(combinator_test, matches_and_moves_the_cursor_as_specified) {
  const combinator_case& c = GetParam();
  peg::cursor at = c.text.data();
  EXPECT_EQ(c.match(at), c.matched);
  EXPECT_EQ(at - c.text.data(), c.end);
}

INSTANTIATE_TEST_SUITE_P(table, combinator_test, testing::ValuesIn(combinator_cases),
                         [](const auto& info) { return std::string(info.param.name); });

static_assert(peg::matcher<seq<ab, star<digits>>, peg::no_tree>);
static_assert(peg::matcher<end_of_text, peg::tree_context>);

}  // namespace
