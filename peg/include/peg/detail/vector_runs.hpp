#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "peg/cursor.hpp"
#include "peg/inlining.hpp"

// The ends of runs of a byte class, and of runs of a class and well-formed UTF-8, tested many
// bytes at a time: the kernels behind word_run, indent_run and utf8_run. Each kernel takes the
// run's start and the text's end (`text_end`, the NUL after the text) and loads only bytes in
// [start, text_end): a vector is loaded only where all its bytes lie before text_end, the rest
// is tested a byte at a time up to text_end. Three forms give the same results: portable (two
// 64-bit words at a time), SSE2 (16 bytes, every x86-64) and AVX2 (32 bytes, chosen at run
// time where the processor has it). PEG_NO_VECTOR_RUNS leaves the portable form alone.
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__SSE2__) && \
    (defined(__GNUC__) || defined(__clang__)) && !defined(PEG_NO_VECTOR_RUNS)
#define PEG_VECTOR_RUNS_X86 1
#include <immintrin.h>
#else
#define PEG_VECTOR_RUNS_X86 0
#endif

namespace peg::detail {

inline constexpr std::uint64_t every_byte = 0x0101010101010101U;
inline constexpr std::uint64_t high_bits = 0x8080808080808080U;

// Eight bytes from the text at `at`, all of which the caller knows to lie in the text.
PEG_ALWAYS_INLINE inline std::uint64_t load_word(cursor at) noexcept {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// load_word with the byte at `at` in the lowest eight bits and the others above it in order, on
// every platform.
PEG_ALWAYS_INLINE inline std::uint64_t load_word_in_text_order(cursor at) noexcept {
  const std::uint64_t word = load_word(at);
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    std::uint64_t reversed = 0;
    for (unsigned byte = 0; byte < sizeof word; ++byte) {
      reversed = (reversed << 8U) | ((word >> (8U * byte)) & 0xFFU);
    }
    return reversed;
  }
}

inline constexpr std::ptrdiff_t step_bytes = 2 * sizeof(std::uint64_t);

// A word, in text order, whose lowest set bit is the high bit of the first byte of `word` that
// is not in [Lo, Hi] or is one of Except; zero when every byte is in the class. Above that byte
// the bits mean nothing: each test is one subtraction or addition per byte, which is exact for
// the bytes up to the first outside the class (in-class bytes neither carry nor borrow, as
// Lo >= 1 and Hi <= 0x7F) and may carry or borrow from there on. Only the lowest is read.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE constexpr std::uint64_t first_stop(std::uint64_t word) noexcept {
  std::uint64_t stops = word;       // 0x80 and above
  stops |= word - Lo * every_byte;  // below Lo
  if constexpr (Hi < 0x7F) {
    stops |= word + (0x7FU - Hi) * every_byte;  // above Hi
  }
  ((stops |= (word ^ (Except * every_byte)) - every_byte), ...);  // one of Except
  return stops & high_bits;
}

template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE constexpr bool in_class(unsigned char c) noexcept {
  return Lo <= c && c <= Hi && ((c != Except) && ...);
}

// The offset of the first byte whose high bit is set in `stops`, a word in text order that is not
// zero.
PEG_ALWAYS_INLINE inline unsigned first_byte(std::uint64_t stops) noexcept {
  return static_cast<unsigned>(std::countr_zero(stops)) / 8;
}

// The end of the bytes of the class from `end` on, a byte at a time, up to `text_end`.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline cursor class_bytes_end(cursor end, cursor text_end) noexcept {
  while (end != text_end && in_class<Lo, Hi, Except...>(code_at(end))) {
    ++end;
  }
  return end;
}

// The portable kernel: two words at a time while sixteen bytes lie before text_end.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline cursor class_run_end_portable(cursor end, cursor text_end) noexcept {
  while (text_end - end >= step_bytes) {
    const std::uint64_t first = first_stop<Lo, Hi, Except...>(load_word_in_text_order(end));
    const std::uint64_t second = first_stop<Lo, Hi, Except...>(load_word_in_text_order(end + 8));
    if ((first | second) != 0) {
      return end + (first != 0 ? first_byte(first) : 8 + first_byte(second));
    }
    end += step_bytes;
  }
  return class_bytes_end<Lo, Hi, Except...>(end, text_end);
}

// The length of the well-formed UTF-8 sequence (RFC 3629) of two to four bytes at `at`, 0 when
// there is none: its lead, the range its second byte must lie in, then continuation bytes. Each
// byte is read only when the one before it belongs to the sequence, and none at or past
// text_end when it is not null (a NUL-terminated text needs none: the NUL ends every sequence).
struct utf8_lead_info {
  std::uint8_t length;  // 0 for a byte that leads no sequence
  std::uint8_t low;     // of the second byte
  std::uint8_t high;
};

inline constexpr std::array<utf8_lead_info, 256> utf8_leads = [] {
  std::array<utf8_lead_info, 256> leads{};
  for (unsigned c = 0xC2; c <= 0xDF; ++c) {
    leads[c] = {2, 0x80, 0xBF};
  }
  for (unsigned c = 0xE0; c <= 0xEF; ++c) {
    leads[c] = {3, 0x80, 0xBF};
  }
  leads[0xE0].low = 0xA0;   // no overlong forms
  leads[0xED].high = 0x9F;  // no surrogates
  for (unsigned c = 0xF0; c <= 0xF4; ++c) {
    leads[c] = {4, 0x80, 0xBF};
  }
  leads[0xF0].low = 0x90;   // no overlong forms
  leads[0xF4].high = 0x8F;  // nothing above U+10FFFF
  return leads;
}();

PEG_ALWAYS_INLINE inline std::ptrdiff_t utf8_sequence_at(cursor at, cursor text_end) noexcept {
  const utf8_lead_info lead = utf8_leads[code_at(at)];
  if (lead.length == 0 || (text_end != nullptr && text_end - at < lead.length)) {
    return 0;
  }
  const unsigned char second = code_at(at + 1);
  if (second < lead.low || second > lead.high) {
    return 0;
  }
  if (lead.length >= 3 && (code_at(at + 2) & 0xC0U) != 0x80) {
    return 0;
  }
  if (lead.length == 4 && (code_at(at + 3) & 0xC0U) != 0x80) {
    return 0;
  }
  return lead.length;
}

// The end of a run of the class and of well-formed UTF-8 sequences from `end` on, where
// `class_end` finds the end of the bytes of the class: the class's bytes, then the sequences
// that follow them one at a time, and again, until a byte that is neither. The first three
// bytes of each stretch of the class are tested one at a time, as word_run tests them, so that
// the short stretches between the words of a text in another script (none, a blank, a
// punctuation mark) cost a predicted branch and no vector test. text_end is null for a
// NUL-terminated text.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except, class ClassEnd>
PEG_ALWAYS_INLINE inline cursor utf8_run_end_with(cursor end, cursor text_end,
                                                  ClassEnd class_end) noexcept {
  constexpr int bytes_one_at_a_time = 3;
  for (;;) {
    int tested = 0;
    for (; tested < bytes_one_at_a_time && end != text_end &&
           in_class<Lo, Hi, Except...>(code_at(end));
         ++tested) {
      ++end;
    }
    if (tested == bytes_one_at_a_time) {
      end = class_end(end);
    }
    const cursor sequences = end;
    for (std::ptrdiff_t length = 0;
         end != text_end && code_at(end) >= 0x80 && (length = utf8_sequence_at(end, text_end)) != 0;
         end += length) {
    }
    if (end == sequences) {
      return end;
    }
  }
}

// The portable kernel of the UTF-8 run: its class stretches by words.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline cursor utf8_run_end_portable(cursor end, cursor text_end) noexcept {
  return utf8_run_end_with<Lo, Hi, Except...>(end, text_end, [text_end](cursor from) {
    return class_run_end_portable<Lo, Hi, Except...>(from, text_end);
  });
}

// What a vector kernel of the UTF-8 run knows of a block of `width` bytes (16 or 32) that begins
// where a character begins: bit i of each mask stands for byte i.
struct utf8_block_masks {
  std::uint64_t in_class;  // ASCII of the class
  std::uint64_t high;      // 0x80 and above
  std::uint64_t cont;      // 0x80 to 0xBF, continuation bytes
  std::uint64_t lead2;     // 0xC2 to 0xDF
  std::uint64_t lead3;     // 0xE0 to 0xEF
  std::uint64_t lead4;     // 0xF0 to 0xF4
  std::uint64_t e0;        // the leads whose second byte has a range of its own
  std::uint64_t ed;
  std::uint64_t f0;
  std::uint64_t f4;
  std::uint64_t below_a0;  // 0x80 to 0x9F
  std::uint64_t below_90;  // 0x80 to 0x8F
};

// How far the run goes in a block: `taken` bytes, and whether it ends there (`ended`); or, with
// `exact` false, the block holds a byte that is not well-formed UTF-8 before the run's first
// stop, whose place the caller finds a byte at a time. The structure is checked on the masks:
// the continuation bytes must be exactly those that the leads before them call for (one after a
// two-byte lead, two after a three-byte lead, three after a four-byte lead), no byte of 0x80 and
// above may be anything else (0xC0, 0xC1, 0xF5 and above), and the second byte after E0, ED, F0
// and F4 must lie in its narrower range (RFC 3629). A sequence that the block's end cuts is left
// to the next block, which begins at its lead.
struct utf8_block_step {
  unsigned taken;
  bool ended;
  bool exact;
};

PEG_ALWAYS_INLINE inline utf8_block_step utf8_block(const utf8_block_masks& m,
                                                    unsigned width) noexcept {
  const std::uint64_t full = (std::uint64_t{1} << width) - 1;
  const std::uint64_t stops = ~(m.in_class | m.high) & full;
  const unsigned stop = stops != 0 ? static_cast<unsigned>(std::countr_zero(stops)) : width;
  // Bytes up to and including the stop: a sequence that the stop cuts calls for a continuation
  // there.
  const std::uint64_t checked = stops != 0 ? (std::uint64_t{2} << stop) - 1 : full;
  if ((m.high & checked) == 0) {
    return {stop, stops != 0, true};
  }
  const std::uint64_t leads = m.lead2 | m.lead3 | m.lead4;
  const std::uint64_t needed = (leads << 1U) | ((m.lead3 | m.lead4) << 2U) | (m.lead4 << 3U);
  const std::uint64_t stray = m.high & ~m.cont & ~leads;
  const std::uint64_t narrow = ((m.e0 << 1U) & m.below_a0) | ((m.ed << 1U) & m.cont & ~m.below_a0) |
                               ((m.f0 << 1U) & m.below_90) | ((m.f4 << 1U) & m.cont & ~m.below_90);
  if ((((needed ^ m.cont) | stray | narrow) & checked) != 0) {
    return {0, false, false};
  }
  if (stops != 0) {
    return {stop, true, true};
  }
  if ((needed & ~full) != 0) {
    // The last lead's sequence goes on past the block.
    return {static_cast<unsigned>(63 - std::countl_zero(leads)), false, true};
  }
  return {width, false, true};
}

#if PEG_VECTOR_RUNS_X86

// The bytes of a vector that are in the class, as 0xFF. Bytes of 0x80 and above compare as
// negative and so are never in it (Lo >= 1).
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline __m128i in_class_sse2(__m128i bytes) noexcept {
  __m128i in;
  if constexpr (Lo == Hi) {
    in = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Lo)));
  } else {
    in = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(Lo - 1)));
    if constexpr (Hi < 0x7F) {
      in = _mm_and_si128(in, _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(Hi + 1))));
    }
  }
  ((in = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Except))), in)),
   ...);
  return in;
}

// The OR of the vectors, pair by pair as a queue takes them, so that it is a balanced tree: its
// depth, not the number of vectors, is what a mask of it waits for.
PEG_ALWAYS_INLINE inline __m128i or_tree(__m128i only) noexcept {
  return only;
}

template <class... Rest>
PEG_ALWAYS_INLINE inline __m128i or_tree(__m128i first, __m128i second, Rest... rest) noexcept {
  return or_tree(rest..., _mm_or_si128(first, second));
}

// The bytes of a vector that are not in the class, as 0xFF: for a range, each bound and each
// exception is one compare, and their OR a tree (or_tree), so that a run's stops wait on two or
// three operations after the load, not on a chain of one per test and a negation. Bytes of 0x80
// and above compare as negative and so lie below Lo.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline __m128i out_of_class_sse2(__m128i bytes) noexcept {
  if constexpr (Lo == Hi) {
    return _mm_cmpeq_epi8(in_class_sse2<Lo, Hi, Except...>(bytes), _mm_setzero_si128());
  } else {
    // Lo in every byte, which the compiler cannot see through: it would otherwise test "not
    // above Lo - 1", a compare and a negation.
    __m128i lo = _mm_set1_epi8(static_cast<char>(Lo));
    asm("" : "+x"(lo));
    const __m128i below = _mm_cmpgt_epi8(lo, bytes);
    if constexpr (Hi < 0x7F) {
      return or_tree(below, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(Hi))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Except)))...);
    } else {
      return or_tree(below, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Except)))...);
    }
  }
}

// A mask with bit i set where byte i of the sixteen at `at` is not in the class.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline unsigned stops_sse2(cursor at) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if constexpr (Lo == Hi) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(in_class_sse2<Lo, Hi, Except...>(bytes))) &
           0xFFFFU;
  } else {
    return static_cast<unsigned>(_mm_movemask_epi8(out_of_class_sse2<Lo, Hi, Except...>(bytes)));
  }
}

// The SSE2 kernel: sixteen bytes at a time while sixteen lie before text_end. A call of its own,
// as the AVX2 kernel is: it runs only past the inline first steps, and inlined at every run of a
// grammar it would be compiled, and optimised, once for each.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_NEVER_INLINE cursor class_run_end_sse2(cursor end, cursor text_end) noexcept {
  while (text_end - end >= 16) {
    const unsigned stops = stops_sse2<Lo, Hi, Except...>(end);
    if (stops != 0) {
      return end + std::countr_zero(stops);
    }
    end += 16;
  }
  return class_bytes_end<Lo, Hi, Except...>(end, text_end);
}

[[gnu::target("avx2")]] PEG_ALWAYS_INLINE inline __m256i or_tree_avx2(__m256i only) noexcept {
  return only;
}

template <class... Rest>
[[gnu::target("avx2")]] PEG_ALWAYS_INLINE inline __m256i or_tree_avx2(__m256i first, __m256i second,
                                                                      Rest... rest) noexcept {
  return or_tree_avx2(rest..., _mm256_or_si256(first, second));
}

// A mask with bit i set where byte i of the thirty-two is not in the class: out_of_class_sse2's
// tests, thirty-two bytes wide.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
[[gnu::target("avx2")]] PEG_ALWAYS_INLINE inline std::uint32_t outside_avx2(
    __m256i bytes) noexcept {
  if constexpr (Lo == Hi) {
    __m256i in = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(Lo)));
    ((in = _mm256_andnot_si256(
          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(Except))), in)),
     ...);
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(in));
  } else {
    __m256i lo = _mm256_set1_epi8(static_cast<char>(Lo));
    asm("" : "+x"(lo));
    const __m256i below = _mm256_cmpgt_epi8(lo, bytes);
    if constexpr (Hi < 0x7F) {
      return static_cast<std::uint32_t>(_mm256_movemask_epi8(
          or_tree_avx2(below, _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(static_cast<char>(Hi))),
                       _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(Except)))...)));
    } else {
      return static_cast<std::uint32_t>(_mm256_movemask_epi8(or_tree_avx2(
          below, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(Except)))...)));
    }
  }
}

// The AVX2 kernel: thirty-two bytes at a time while thirty-two lie before text_end, then
// sixteen. Compiled for AVX2 whatever the build's target, so it is a call of its own, made only
// where the processor has AVX2 (cpu_has_avx2).
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
[[gnu::target("avx2")]] PEG_NEVER_INLINE cursor class_run_end_avx2(cursor end,
                                                                   cursor text_end) noexcept {
  while (text_end - end >= 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end));
    const std::uint32_t stops = outside_avx2<Lo, Hi, Except...>(bytes);
    if (stops != 0) {
      return end + std::countr_zero(stops);
    }
    end += 32;
  }
  return class_run_end_sse2<Lo, Hi, Except...>(end, text_end);
}

// The masks of a block of sixteen bytes, `in` being the bytes in the class.
PEG_ALWAYS_INLINE inline utf8_block_masks utf8_masks_sse2(__m128i bytes, __m128i in) noexcept {
  // Signed, 0x80 to 0xBF are -128 to -65, 0xC2 to 0xDF -62 to -33, 0xE0 to 0xEF -32 to -17 and
  // 0xF0 to 0xF4 -16 to -12.
  const auto mask = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  };
  const auto below = [bytes](int limit) {
    return _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(limit)));
  };
  const auto above = [bytes](int limit) {
    return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(limit)));
  };
  const auto equal = [bytes](int value) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
  };
  utf8_block_masks m{};
  m.in_class = mask(in);
  m.high = mask(bytes);
  m.cont = mask(below(-64));
  m.lead2 = mask(_mm_and_si128(above(-63), below(-32)));
  m.lead3 = mask(_mm_and_si128(above(-33), below(-16)));
  m.lead4 = mask(_mm_and_si128(above(-17), below(-11)));
  m.e0 = mask(equal(-32));
  m.ed = mask(equal(-19));
  m.f0 = mask(equal(-16));
  m.f4 = mask(equal(-12));
  m.below_a0 = mask(below(-96));
  m.below_90 = mask(below(-112));
  return m;
}

// The SSE2 kernel of the UTF-8 run: a block of sixteen bytes at a time while sixteen lie before
// text_end, then a byte at a time, as also from a block whose bytes are not all well-formed. A
// call of its own, as class_run_end_sse2 is.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_NEVER_INLINE cursor utf8_run_end_sse2(cursor end, cursor text_end) noexcept {
  while (text_end - end >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end));
    const __m128i in = in_class_sse2<Lo, Hi, Except...>(bytes);
    const auto outside = ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFFU;
    if (outside == 0) {
      end += 16;
      continue;
    }
    if ((static_cast<unsigned>(_mm_movemask_epi8(bytes)) & outside & (0U - outside)) == 0) {
      return end + std::countr_zero(outside);  // ASCII that stops the run
    }
    const utf8_block_step step = utf8_block(utf8_masks_sse2(bytes, in), 16);
    if (!step.exact) {
      break;
    }
    end += step.taken;
    if (step.ended) {
      return end;
    }
  }
  return utf8_run_end_with<Lo, Hi, Except...>(end, text_end, [text_end](cursor from) {
    return class_bytes_end<Lo, Hi, Except...>(from, text_end);
  });
}

// The faults of UTF-8 (RFC 3629) that a pair of bytes shows, one bit each, for the lookup of
// Keiser and Lemire ("Validating UTF-8 in less than one instruction per byte", 2021): the high
// nibble of a byte, its low nibble and the high nibble of the byte after it each look up the
// faults they are consistent with, and the pair has a fault where all three agree. What pairs
// cannot show (the third and fourth byte of a sequence that must be continuations) is checked
// on the bytes two and three before, and a continuation byte there carries the bit both_cont.
namespace utf8_faults {
inline constexpr std::uint8_t too_short = 1U << 0U;       // a lead, then no continuation
inline constexpr std::uint8_t too_long = 1U << 1U;        // ASCII, then a continuation
inline constexpr std::uint8_t overlong_3 = 1U << 2U;      // E0 80..9F
inline constexpr std::uint8_t too_large = 1U << 3U;       // F4 90..BF, F5..FF
inline constexpr std::uint8_t surrogate = 1U << 4U;       // ED A0..BF
inline constexpr std::uint8_t overlong_2 = 1U << 5U;      // C0, C1
inline constexpr std::uint8_t too_large_1000 = 1U << 6U;  // F5..FF 80..8F
inline constexpr std::uint8_t overlong_4 = 1U << 6U;      // F0 80..8F
inline constexpr std::uint8_t both_cont = 1U << 7U;       // a continuation, then another
inline constexpr std::uint8_t carry = too_short | too_long | both_cont;
}  // namespace utf8_faults

// A vector of the sixteen bytes of `table` in both lanes, for _mm256_shuffle_epi8.
[[gnu::target("avx2")]] PEG_ALWAYS_INLINE inline __m256i nibble_table_avx2(
    const std::array<std::uint8_t, 16>& table) noexcept {
  const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data()));
  return _mm256_broadcastsi128_si256(lane);
}

inline constexpr std::array<std::uint8_t, 16> utf8_first_high = [] {
  namespace f = utf8_faults;
  std::array<std::uint8_t, 16> table{};
  for (unsigned nibble = 0; nibble < 8; ++nibble) {
    table[nibble] = f::too_long;  // ASCII
  }
  for (unsigned nibble = 8; nibble < 12; ++nibble) {
    table[nibble] = f::both_cont;  // a continuation
  }
  table[0xC] = f::too_short | f::overlong_2;
  table[0xD] = f::too_short;
  table[0xE] = f::too_short | f::overlong_3 | f::surrogate;
  table[0xF] = f::too_short | f::too_large | f::too_large_1000 | f::overlong_4;
  return table;
}();

inline constexpr std::array<std::uint8_t, 16> utf8_first_low = [] {
  namespace f = utf8_faults;
  std::array<std::uint8_t, 16> table{};
  table[0x0] = f::carry | f::overlong_3 | f::overlong_2 | f::overlong_4;
  table[0x1] = f::carry | f::overlong_2;
  table[0x2] = f::carry;
  table[0x3] = f::carry;
  table[0x4] = f::carry | f::too_large;
  for (unsigned nibble = 5; nibble < 16; ++nibble) {
    table[nibble] = f::carry | f::too_large | f::too_large_1000;
  }
  table[0xD] |= f::surrogate;
  return table;
}();

inline constexpr std::array<std::uint8_t, 16> utf8_second_high = [] {
  namespace f = utf8_faults;
  std::array<std::uint8_t, 16> table{};
  for (unsigned nibble = 0; nibble < 8; ++nibble) {
    table[nibble] = f::too_short;  // ASCII
  }
  table[0x8] = f::too_long | f::overlong_2 | f::both_cont | f::overlong_3 | f::too_large_1000 |
               f::overlong_4;
  table[0x9] = f::too_long | f::overlong_2 | f::both_cont | f::overlong_3 | f::too_large;
  table[0xA] = f::too_long | f::overlong_2 | f::both_cont | f::surrogate | f::too_large;
  table[0xB] = table[0xA];
  for (unsigned nibble = 12; nibble < 16; ++nibble) {
    table[nibble] = f::too_short;  // a lead
  }
  return table;
}();

// The bytes of a block of thirty-two, whose bytes before it are those of `previous` (zeros, which
// count as ASCII, for a block that begins where a character begins), that are not where
// well-formed UTF-8 allows them, as the bits of a mask:
// a byte is marked where it and the byte before it make an ill-formed pair, or where it must be
// the third or fourth byte of a sequence and is no continuation, or is a continuation and must
// not be. So the bytes before the first mark are well-formed UTF-8 but for a sequence that the
// mark's byte cuts short, and a sequence that the block's end cuts is not marked.
[[gnu::target("avx2")]] PEG_ALWAYS_INLINE inline std::uint32_t utf8_faults_avx2(
    __m256i bytes, __m256i previous) noexcept {
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  // Each byte's predecessors: the block shifted by one, two and three bytes, the last bytes of
  // `previous` before it.
  const __m256i carried = _mm256_permute2x128_si256(previous, bytes, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(bytes, carried, 15);
  const __m256i prev2 = _mm256_alignr_epi8(bytes, carried, 14);
  const __m256i prev3 = _mm256_alignr_epi8(bytes, carried, 13);
  const __m256i first_high =
      _mm256_shuffle_epi8(nibble_table_avx2(utf8_first_high),
                          _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibbles));
  const __m256i first_low =
      _mm256_shuffle_epi8(nibble_table_avx2(utf8_first_low), _mm256_and_si256(prev1, low_nibbles));
  const __m256i second_high =
      _mm256_shuffle_epi8(nibble_table_avx2(utf8_second_high),
                          _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_nibbles));
  const __m256i pairs = _mm256_and_si256(_mm256_and_si256(first_high, first_low), second_high);
  // 0x80 where the byte two before leads three or four bytes, or the byte three before four.
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i faults = _mm256_xor_si256(pairs, must_continue);
  return ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(faults, _mm256_setzero_si256())));
}

// The AVX2 kernel of the UTF-8 run: blocks of thirty-two bytes while thirty-two lie before
// text_end, then as the SSE2 kernel. A call of its own, as class_run_end_avx2. A block with
// bytes of 0x80 and above before its first stop is checked by utf8_faults_avx2, with the bytes
// of the block before it: without a mark up to and including the stop (a mark at the stop is a
// sequence that it cuts short), the run ends at the stop; without a stop and a mark, the run
// goes on to the next block, thirty-two bytes on whatever the block's end cuts, so that the next
// load waits on no test of this block. `start` is where the last character before the next
// block begins: the lead of a sequence that the block's end cuts (one of its last three bytes
// that leads more bytes than are left), else the next block. With a mark, or where the blocks
// end, the run goes on from there a byte at a time or in the SSE2 kernel.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
[[gnu::target("avx2")]] PEG_NEVER_INLINE cursor utf8_run_end_avx2(cursor end,
                                                                  cursor text_end) noexcept {
  // Above each of the last three bytes' limits where it leads a sequence longer than the
  // bytes left: 0xF0 and above two before the end, 0xE0 one before, 0xC0 at the end.
  const __m256i cut_limits =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                       static_cast<char>(0xDF), static_cast<char>(0xBF));
  cursor start = end;
  __m256i previous = _mm256_setzero_si256();
  while (text_end - end >= 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(end));
    const std::uint32_t outside = outside_avx2<Lo, Hi, Except...>(bytes);
    // A sequence that the block before cut goes on in this block.
    const bool continued = start != end;
    if (outside == 0) {
      if (continued) {
        return start;  // ASCII where the sequence needs a continuation
      }
      previous = bytes;
      end += 32;
      start = end;
      continue;
    }
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
    if (!continued && (high & outside & (0U - outside)) == 0) {
      return end + std::countr_zero(outside);  // ASCII that stops the run
    }
    const std::uint32_t stops = outside & ~high;
    const std::uint32_t checked =
        stops != 0 ? (std::uint32_t{2} << std::countr_zero(stops)) - 1 : ~std::uint32_t{0};
    if ((utf8_faults_avx2(bytes, previous) & checked) != 0) {
      return utf8_run_end_with<Lo, Hi, Except...>(start, text_end, [text_end](cursor from) {
        return class_bytes_end<Lo, Hi, Except...>(from, text_end);
      });
    }
    if (stops != 0) {
      return end + std::countr_zero(stops);
    }
    const auto cut = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_subs_epu8(bytes, cut_limits), _mm256_setzero_si256())));
    previous = bytes;
    start = end + (cut != 0 ? std::countr_zero(cut) : 32);
    end += 32;
  }
  return utf8_run_end_sse2<Lo, Hi, Except...>(start, text_end);
}

// Whether the processor runs AVX2, asked once at start-up. Until then (a parse from another
// static initialiser) it reads false, and the SSE2 kernel runs, which gives the same results.
inline const bool cpu_has_avx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

#endif

// The end of the run of the class at `end`, by the widest kernel the processor has. The first
// thirty-two bytes are tested sixteen at a time with SSE2, inline: most runs of a grammar's
// tokens (and the indentation of most lines) end within them, and one vector test is half the
// instructions of two words' arithmetic (a quarter fewer instructions per JSON document, the
// same time within the machine's noise). A run longer than that goes on in the AVX2
// kernel, a call, where the processor has AVX2, else in the SSE2 kernel.
inline constexpr int vector_steps_first = 2;

template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline cursor class_run_end(cursor end, cursor text_end) noexcept {
#if PEG_VECTOR_RUNS_X86
  for (int step = 0; step < vector_steps_first && text_end - end >= 16; ++step) {
    const unsigned stops = stops_sse2<Lo, Hi, Except...>(end);
    if (stops != 0) {
      return end + std::countr_zero(stops);
    }
    end += 16;
  }
  if (cpu_has_avx2 && text_end - end >= 32) {
    return class_run_end_avx2<Lo, Hi, Except...>(end, text_end);
  }
  return class_run_end_sse2<Lo, Hi, Except...>(end, text_end);
#else
  return class_run_end_portable<Lo, Hi, Except...>(end, text_end);
#endif
}

#if PEG_VECTOR_RUNS_X86

// The constant K, which the compiler cannot see through: an offset that a jump has chosen stays
// that jump's constant, rather than becoming again the value that chose the jump.
template <unsigned K>
PEG_ALWAYS_INLINE inline unsigned jump_constant() noexcept {
  unsigned k = K;
  asm volatile("" : "+r"(k));
  return k;
}

// n, below 16, by a jump to one of sixteen constants. The processor predicts the jump from the
// jumps before it and goes on at the predicted offset while the test that gives n still runs, so
// that where a run's length repeats (the indentation of the lines at one depth), the tokens after
// it do not wait on the chain of load, compare, mask and count. A mispredicted jump costs more
// than that chain: for runs whose lengths follow no pattern, the plain offset is faster.
PEG_ALWAYS_INLINE inline unsigned predicted_offset(unsigned n) noexcept {
  switch (n) {
    case 0:
      return jump_constant<0>();
    case 1:
      return jump_constant<1>();
    case 2:
      return jump_constant<2>();
    case 3:
      return jump_constant<3>();
    case 4:
      return jump_constant<4>();
    case 5:
      return jump_constant<5>();
    case 6:
      return jump_constant<6>();
    case 7:
      return jump_constant<7>();
    case 8:
      return jump_constant<8>();
    case 9:
      return jump_constant<9>();
    case 10:
      return jump_constant<10>();
    case 11:
      return jump_constant<11>();
    case 12:
      return jump_constant<12>();
    case 13:
      return jump_constant<13>();
    case 14:
      return jump_constant<14>();
    default:
      return jump_constant<15>();
  }
}

#endif

// The end of the run of the character C at `end`, as class_run_end<C, C> finds it, where an end
// within the first thirty-two bytes is a predicted offset (predicted_offset): the run of blanks
// that indents a line. A call, one function per character, as the longer runs' kernels are:
// folded in, its sixteen-way jump would be copied into every rule that skips whitespace, to
// spare a call per indented line.
template <unsigned char C>
PEG_NEVER_INLINE cursor indentation_end(cursor end, cursor text_end) noexcept {
#if PEG_VECTOR_RUNS_X86
  for (int step = 0; step < vector_steps_first && text_end - end >= 16; ++step) {
    const unsigned stops = stops_sse2<C, C>(end);
    if (stops != 0) {
      return end + predicted_offset(static_cast<unsigned>(std::countr_zero(stops)));
    }
    end += 16;
  }
#endif
  return class_run_end<C, C>(end, text_end);
}

// The end of the UTF-8 run at `end`, which begins a character, by the widest kernel the
// processor has: from a first byte of ASCII, the first thirty-two bytes sixteen at a time with
// SSE2 inline, as class_run_end, which is where nearly all runs of ASCII end (the keys and
// short values, a date, the stretches between escapes); from a first byte of 0x80 and above,
// from the first such byte among those thirty-two, or past them, the AVX2 kernel where the
// processor has AVX2, else the SSE2 kernel.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
PEG_ALWAYS_INLINE inline cursor utf8_run_end(cursor end, cursor text_end) noexcept {
#if PEG_VECTOR_RUNS_X86
  // A run that begins with a byte of 0x80 and above (a word of a text in another script) goes
  // to the kernel at once, on a branch that waits only for that byte.
  if (code_at(end) < 0x80) {
    for (int step = 0; step < vector_steps_first && text_end - end >= 16; ++step) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end));
      const auto stops =
          static_cast<unsigned>(_mm_movemask_epi8(out_of_class_sse2<Lo, Hi, Except...>(bytes)));
      if (stops != 0) {
        // Whether the first stop is ASCII, from the vector rather than from a load at the stop,
        // so that the branch waits on one operation less.
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        end += std::countr_zero(stops);
        if ((high & stops & (0U - stops)) == 0) {
          return end;  // ASCII that stops the run
        }
        break;
      }
      end += 16;
    }
  }
  if (cpu_has_avx2 && text_end - end >= 32) {
    return utf8_run_end_avx2<Lo, Hi, Except...>(end, text_end);
  }
  return utf8_run_end_sse2<Lo, Hi, Except...>(end, text_end);
#else
  return utf8_run_end_portable<Lo, Hi, Except...>(end, text_end);
#endif
}

}  // namespace peg::detail
