// The table-driven character classes: the same class as ranges<> over every byte, and the cursor
// contract. Also one<>, whose test is arithmetic on the code, over every byte.
#include <gtest/gtest.h>

#include <string>

#include "peg/chars.hpp"
#include "peg/lookup.hpp"
#include "peg/matcher.hpp"

namespace {

template <class M>
std::ptrdiff_t match_length(const std::string& text) {
  peg::no_tree context;
  peg::cursor at = text.c_str();
  if (!M::match(at, context)) {
    EXPECT_EQ(at, text.c_str()) << "a failed match moved the cursor";
    return -1;
  }
  return at - text.c_str();
}

// For every byte, lookup<Cs...> matches exactly where ranges<Cs...> does, and lookup_run takes
// exactly the run of such bytes; the NUL is never in a class.
template <unsigned char... Cs>
void expect_same_class_as_ranges() {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const std::string once(1, c);
    const std::string run = std::string(3, c) + "\x01";
    const bool in_class = match_length<peg::ranges<Cs...>>(once) == 1;
    EXPECT_EQ(match_length<peg::lookup<Cs...>>(once), in_class ? 1 : -1) << "byte " << code;
    EXPECT_EQ(match_length<peg::lookup_run<Cs...>>(run), in_class ? 3 : -1) << "byte " << code;
  }
  EXPECT_EQ(match_length<peg::lookup_run<Cs...>>(std::string()), -1);
}

// one<> with two characters a single bit apart is tested through the distance from the lower one;
// at every byte it must accept exactly the two, as must the other forms.
template <unsigned char... Cs>
void expect_one_accepts_exactly_its_characters() {
  for (int code = 1; code < 256; ++code) {
    const bool listed = ((code == Cs) || ...);
    EXPECT_EQ(match_length<peg::one<Cs...>>(std::string(1, static_cast<char>(code))),
              listed ? 1 : -1)
        << "byte " << code;
  }
  EXPECT_EQ(match_length<peg::one<Cs...>>(std::string()), -1);
}

TEST(one, every_byte) {
  expect_one_accepts_exactly_its_characters<'+', '-'>();
  expect_one_accepts_exactly_its_characters<'e', 'E'>();
  expect_one_accepts_exactly_its_characters<0x7F, 0xFF>();
  expect_one_accepts_exactly_its_characters<0x01, 0x81>();
  expect_one_accepts_exactly_its_characters<'a', 'c'>();
  expect_one_accepts_exactly_its_characters<'a', 'b', 'c'>();
  expect_one_accepts_exactly_its_characters<'*'>();
}

TEST(lookup, one_range) {
  expect_same_class_as_ranges<'0', '9'>();
}

TEST(lookup, several_ranges_and_a_single_character) {
  expect_same_class_as_ranges<'a', 'z', 'A', 'Z', '_'>();
}

TEST(lookup, bytes_above_127) {
  expect_same_class_as_ranges<0x20, 0x21, 0x80, 0xBF, 0xFF>();
}

TEST(lookup, single_characters_as_empty_ranges) {
  expect_same_class_as_ranges<'"', '"', '\\', '\\', 'n'>();
}

TEST(lookup_run, stops_at_the_first_character_outside_the_class) {
  EXPECT_EQ((match_length<peg::lookup_run<'a', 'z'>>("abc1def")), 3);
  EXPECT_EQ((match_length<peg::lookup_run<'a', 'z'>>("1abc")), -1);
}

}  // namespace
