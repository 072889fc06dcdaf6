// Standard output that stops taking text, at the welcome or in the middle of the session: the
// loop must say so on standard error, end with a failure status and read no further line.
#include "frontend/command_loop.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>

#include "console_capture.hpp"

namespace {

using peg_trees::testing::console_capture;

constexpr const char* session = "-t\n-a\n-s\n";

std::size_t welcome_length() {
  std::istringstream in("");
  const console_capture console;
  EXPECT_EQ(peg_trees::run_command_loop(in), 0);
  return console.output().size();
}

struct full_output_case {
  const char* name;
  std::size_t room_after_welcome;  // characters that standard output takes beyond the welcome
  bool welcome_fits;
  std::streamoff input_read;  // characters of `session` read when the session ends
};

void PrintTo(const full_output_case& c, std::ostream* out) {
  *out << c.name;
}

class full_output_test : public testing::TestWithParam<full_output_case> {};

TEST_P(full_output_test, ends_with_a_message_and_reads_no_further) {
  const full_output_case& c = GetParam();
  const std::size_t welcome = welcome_length();
  const std::size_t room = c.welcome_fits ? welcome + c.room_after_welcome : welcome / 2;

  std::istringstream in(session);
  const console_capture console(room);
  EXPECT_EQ(peg_trees::run_command_loop(in), EXIT_FAILURE);
  EXPECT_EQ(console.errors(), "peg_trees: cannot write to standard output\n");
  EXPECT_EQ(console.output().size(), room);
  in.clear();
  EXPECT_EQ(in.tellg(), c.input_read);
}

INSTANTIATE_TEST_SUITE_P(table, full_output_test,
                         testing::Values(full_output_case{"during_the_welcome", 0, false, 0},
                                         full_output_case{"in_the_first_command", 10, true, 3},
                                         full_output_case{"in_the_second_command", 200, true, 6}),
                         [](const testing::TestParamInfo<full_output_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
