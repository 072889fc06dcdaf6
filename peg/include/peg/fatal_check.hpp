#pragma once

#include <cstdio>
#include <cstdlib>

namespace peg {

[[noreturn]] inline void fatal_check_failed(const char* expression, const char* file,
                                            int line) noexcept {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace peg

// A consistency check that stays on in every build type (unlike assert, which NDEBUG removes):
// on failure it reports the expression, the source file and the line, then aborts.
#define PEG_FATAL_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::peg::fatal_check_failed(#condition, __FILE__, __LINE__))
