#pragma once

// Every matcher is folded into the matcher that uses it, so a grammar compiles to a few compact
// functions, one per recursion point, as a hand-written recursive descent would. Where a grammar
// recurses, it marks the rule with peg::outlined, which makes that rule a real call.
//
// Unoptimised builds inline nothing: there every inlined matcher would keep its locals in a slot
// of its own in the caller's frame, and a recursion point's frame would hold those of the whole
// grammar around it (several kilobytes per level of a grammar of a dozen rules), where calls cost
// a few hundred bytes.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__OPTIMIZE__)
#define PEG_ALWAYS_INLINE [[gnu::always_inline]]
#define PEG_NEVER_INLINE [[gnu::noinline]]
#elif defined(__GNUC__) || defined(__clang__)
#define PEG_ALWAYS_INLINE
#define PEG_NEVER_INLINE [[gnu::noinline]]
#else
#define PEG_ALWAYS_INLINE
#define PEG_NEVER_INLINE
#endif
