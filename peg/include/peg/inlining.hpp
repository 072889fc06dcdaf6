#pragma once

// Every matcher is folded into the matcher that uses it, so a grammar compiles to a few compact
// functions, one per recursion point, as a hand-written recursive descent would. Where a grammar
// recurses, it marks the rule with peg::outlined, which makes that rule a real call.
#if defined(__GNUC__) || defined(__clang__)
#define PEG_ALWAYS_INLINE [[gnu::always_inline]]
#define PEG_NEVER_INLINE [[gnu::noinline]]
#else
#define PEG_ALWAYS_INLINE
#define PEG_NEVER_INLINE
#endif
