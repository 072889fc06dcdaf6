// Makes the heap fail at the 1st, 2nd, ... allocation of a whole session in turn. Each time the
// session must end as a normal run would have gone up to the failing step, followed only by the
// report line of a build whose timer was running; then "peg_trees: out of memory" on standard
// error and a failure status, with every block of the session returned.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "allocation_hook.hpp"
#include "console_capture.hpp"
#include "frontend/command_loop.hpp"
#include "peg/node_block_cache.hpp"

namespace {

namespace hook = peg_trees::allocation_hook;
using peg_trees::testing::console_capture;
using peg_trees::testing::mask_times;

struct session_result {
  int status = 0;
  std::string output;  // times masked
  std::string errors;
  std::int64_t allocations = 0;
  std::int64_t leaked = 0;  // blocks allocated by the session and not returned
};

// Runs a session on `input`, with the `fail_at`-th allocation of the session failing (0: none).
// The session starts as in a new process, with no node blocks kept for trees to come, so that
// its trees' nodes are heap allocations that can fail; the blocks its trees leave for later ones
// are given back before the leak check, as they are not lost.
session_result run_session(const char* input, std::int64_t fail_at) {
  session_result result;
  std::istringstream in(input);
  peg::release_node_block_cache();
  {
    const console_capture console;
    const std::int64_t allocations_before = hook::allocations();
    const std::int64_t live_before = hook::live_allocations();
    hook::fail_at(fail_at);
    result.status = peg_trees::run_command_loop(in);
    hook::fail_at(0);
    peg::release_node_block_cache();
    result.leaked = hook::live_allocations() - live_before;
    result.allocations = hook::allocations() - allocations_before;
    result.output = mask_times(console.output());
    result.errors = console.errors();
  }
  return result;
}

struct session_case {
  const char* name;
  const char* input;
  std::size_t timed_builds;  // builds that allocate while a timer runs
};

void PrintTo(const session_case& c, std::ostream* out) {
  *out << c.name;
}

class out_of_memory_test : public testing::TestWithParam<session_case> {};

const std::string empty_label_report =
    ">> CPU usage (" + std::string(35, ' ') + ") = <t> seconds\n";

TEST_P(out_of_memory_test, every_failure_point_ends_the_session_soundly) {
  const session_case& c = GetParam();
  // The first session brings the stored expression into being, which lives on.
  run_session(c.input, 0);
  const session_result normal = run_session(c.input, 0);
  ASSERT_EQ(normal.status, 0);
  ASSERT_EQ(normal.errors, "");
  ASSERT_EQ(normal.leaked, 0);
  ASSERT_GT(normal.allocations, 0);

  // Output lengths before the report line of a failed timed build, one per build.
  std::set<std::size_t> reported_at;
  for (std::int64_t n = 1; n <= normal.allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const session_result failed = run_session(c.input, n);
    EXPECT_EQ(failed.status, EXIT_FAILURE);
    EXPECT_EQ(failed.errors, "peg_trees: out of memory\n");
    EXPECT_EQ(failed.leaked, 0);

    std::string written = failed.output;
    const bool reported = written.ends_with(empty_label_report);
    if (reported) {
      written.resize(written.size() - empty_label_report.size());
      // The build's own report line comes at this point of a normal run.
      EXPECT_EQ(normal.output.compare(written.size(), 14, ">> CPU usage ("), 0);
      reported_at.insert(written.size());
    }
    EXPECT_TRUE(normal.output.starts_with(written)) << failed.output;
    EXPECT_LT(written.size(), normal.output.size());
  }
  EXPECT_EQ(reported_at.size(), c.timed_builds);
}

INSTANTIATE_TEST_SUITE_P(
    table, out_of_memory_test,
    testing::Values(session_case{"benchmark_then_parse_tree", "-n 7\n-p\n-t\n", 2},
                    session_case{"trees_of_a_longer_expression",
                                 "-n (1+2)*((3))-45*6\n-t\n-a\n-s\n", 0}),
    [](const testing::TestParamInfo<session_case>& info) { return std::string(info.param.name); });

}  // namespace
