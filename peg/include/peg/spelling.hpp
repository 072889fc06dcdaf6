#pragma once

// How error reports and traces spell a matcher: peg::spell<M>(out), from M's declaration, for a
// matcher of one's own to spell its operands with.
#include "peg/detail/spelling.hpp"  // IWYU pragma: export
