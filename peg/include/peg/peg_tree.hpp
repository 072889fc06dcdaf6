#pragma once

// The PEG runtime in one include: the matcher contract, the character matchers, literals,
// combinators and predicates, the depth limit, the step budget and the text's end that a
// context may carry, the memory limit of a tree, tree nodes and their pool, the tree context with
// its rule scopes, the build policies that let one grammar serve as a recognizer, a parse-tree
// builder and a syntax-tree builder, the entry point with the checked build's checks, error
// reports, the trace context, and the runtime's version.

#include "peg/build.hpp"           // IWYU pragma: export
#include "peg/chars.hpp"           // IWYU pragma: export
#include "peg/combinators.hpp"     // IWYU pragma: export
#include "peg/compact_node.hpp"    // IWYU pragma: export
#include "peg/config.hpp"          // IWYU pragma: export
#include "peg/cursor.hpp"          // IWYU pragma: export
#include "peg/detail/checked.hpp"  // IWYU pragma: export
#include "peg/detail/scopes.hpp"   // IWYU pragma: export
#include "peg/error_report.hpp"    // IWYU pragma: export
#include "peg/literal.hpp"         // IWYU pragma: export
#include "peg/lookup.hpp"          // IWYU pragma: export
#include "peg/matcher.hpp"         // IWYU pragma: export
#include "peg/memory_budget.hpp"   // IWYU pragma: export
#include "peg/node_pool.hpp"       // IWYU pragma: export
#include "peg/parse.hpp"           // IWYU pragma: export
#include "peg/predicates.hpp"      // IWYU pragma: export
#include "peg/spelling.hpp"        // IWYU pragma: export
#include "peg/step_budget.hpp"     // IWYU pragma: export
#include "peg/text_bound.hpp"      // IWYU pragma: export
#include "peg/trace.hpp"           // IWYU pragma: export
#include "peg/trace_event.hpp"     // IWYU pragma: export
#include "peg/tree_context.hpp"    // IWYU pragma: export
#include "peg/tree_node.hpp"       // IWYU pragma: export
#include "peg/tree_shape.hpp"      // IWYU pragma: export
#include "peg/version.hpp"         // IWYU pragma: export
#include "peg/word_run.hpp"        // IWYU pragma: export
