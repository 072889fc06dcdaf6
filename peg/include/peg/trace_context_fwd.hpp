#pragma once

#include "peg/tree_context.hpp"

namespace peg {

// The declaration of peg::trace_context (peg/trace_context.hpp), for a header that names the
// type in a function's signature without building a trace: it spares that header's users the
// recorder's containers.
template <class Base = tree_context>
class trace_context;

}  // namespace peg
