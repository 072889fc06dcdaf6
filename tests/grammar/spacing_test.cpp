// The expression grammar's whitespace skip: blank, carriage return and line feed, not tab.
#include "grammar/spacing.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "peg/matcher.hpp"

namespace {

std::ptrdiff_t skipped(const std::string& text) {
  peg::no_tree context;
  peg::cursor at = text.c_str();
  EXPECT_TRUE(peg_trees::spacing::match(at, context)) << "spacing never fails";
  return at - text.c_str();
}

struct spacing_case {
  const char* name;
  std::string text;
  std::ptrdiff_t skipped;
};

void PrintTo(const spacing_case& c, std::ostream* out) {
  *out << c.name;
}

class spacing_test : public testing::TestWithParam<spacing_case> {};

TEST_P(spacing_test, skips_the_leading_run) {
  EXPECT_EQ(skipped(GetParam().text), GetParam().skipped);
}

const spacing_case spacing_cases[] = {
    {"blank_cr_lf", " \r\n \tx", 4}, {"not_tab", "\t ", 0},    {"other", "x", 0},
    {"empty_text", "", 0},           {"high_byte", "\xa0", 0}, {"to_the_end", " \n ", 3},
};

INSTANTIATE_TEST_SUITE_P(table, spacing_test, testing::ValuesIn(spacing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Its test is arithmetic on the code: over every byte it must accept exactly the three.
TEST(spacing, every_byte) {
  for (int code = 1; code < 256; ++code) {
    const bool space = code == ' ' || code == '\r' || code == '\n';
    EXPECT_EQ(skipped(std::string(2, static_cast<char>(code)) + "x"), space ? 2 : 0)
        << "byte " << code;
  }
}

}  // namespace
