// The kernels of the run terminals against byte loops written from their definitions: the
// portable, SSE2 and AVX2 kernels (the last where the processor has AVX2) and the dispatching
// entry must give the end that the definition gives, on seeded random texts and on edge cases
// (every alignment to the vectors, the text's end within a vector, bytes of 0x80 and above, a
// NUL inside the text). Each text ends right before a page that cannot be read, with no NUL
// after it, so a kernel that loads a byte at or past the text's end crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "peg/detail/vector_runs.hpp"

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#define PEG_TREES_HAVE_MMAN 1
#endif

namespace {

using peg::cursor;

// A class as its definition states it: [lo, hi] minus the excluded bytes.
struct byte_class {
  unsigned char lo;
  unsigned char hi;
  std::string except;
  [[nodiscard]] bool contains(unsigned char c) const {
    return lo <= c && c <= hi && except.find(static_cast<char>(c)) == std::string::npos;
  }
};

cursor class_end_by_definition(const byte_class& in, cursor at, cursor end) {
  while (at != end && in.contains(static_cast<unsigned char>(*at))) {
    ++at;
  }
  return at;
}

// The well-formed UTF-8 sequences of RFC 3629, section 4, row by row: the lead's range, the
// second byte's range, and the number of bytes.
struct sequence_row {
  unsigned char lead_lo, lead_hi, second_lo, second_hi;
  int length;
};
constexpr sequence_row rfc3629_rows[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
                                         {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
                                         {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                                         {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};

// The length of the well-formed sequence at `at` that ends before `end`, 0 for none.
std::ptrdiff_t sequence_by_definition(cursor at, cursor end) {
  const auto byte = [&](int i) { return static_cast<unsigned char>(at[i]); };
  for (const sequence_row& row : rfc3629_rows) {
    if (byte(0) < row.lead_lo || byte(0) > row.lead_hi) {
      continue;
    }
    if (end - at < row.length || byte(1) < row.second_lo || byte(1) > row.second_hi) {
      return 0;
    }
    for (int i = 2; i < row.length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) {
        return 0;
      }
    }
    return row.length;
  }
  return 0;
}

// The end of the longest run of the class's bytes and well-formed sequences.
cursor utf8_end_by_definition(const byte_class& in, cursor at, cursor end) {
  for (;;) {
    if (at != end && in.contains(static_cast<unsigned char>(*at))) {
      ++at;
    } else if (const std::ptrdiff_t length = at != end ? sequence_by_definition(at, end) : 0;
               length != 0) {
      at += length;
    } else {
      return at;
    }
  }
}

// Texts of up to `capacity` bytes placed so that they end at the start of an unreadable page.
class guarded_text {
 public:
  static constexpr std::size_t capacity = 4096;
  guarded_text() {
#if PEG_TREES_HAVE_MMAN
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (capacity + page_ - 1) / page_ + 1;
    size_ = pages * page_;
    void* const mapping =
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
      base_ = static_cast<char*>(mapping);
      guard_ = base_ + size_ - page_;
      if (mprotect(guard_, page_, PROT_NONE) != 0) {
        guard_ = nullptr;
      }
    }
#endif
    if (guard_ == nullptr) {
      fallback_.resize(capacity + 64);
      guard_ = fallback_.data() + capacity;
    }
  }
  guarded_text(const guarded_text&) = delete;
  guarded_text& operator=(const guarded_text&) = delete;
  ~guarded_text() {
#if PEG_TREES_HAVE_MMAN
    if (base_ != nullptr) {
      munmap(base_, size_);
    }
#endif
  }
  // The bytes of `text` copied to end at the guard, with no NUL after them; returns their start.
  cursor place(const std::string& text) {
    char* const start = guard_ - text.size();
    std::copy(text.begin(), text.end(), start);
    return start;
  }
  [[nodiscard]] cursor end() const {
    return guard_;
  }

 private:
  char* base_ = nullptr;
  char* guard_ = nullptr;
  std::size_t page_ = 0;
  std::size_t size_ = 0;
  std::vector<char> fallback_;
};

using class_kernel = cursor (*)(cursor, cursor);

struct kernel {
  const char* name;
  class_kernel run;
};

// The kernels of one class, each a template instance.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
std::vector<kernel> class_kernels() {
  namespace d = peg::detail;
  std::vector<kernel> all = {
      {"portable",
       [](cursor at, cursor end) { return d::class_run_end_portable<Lo, Hi, Except...>(at, end); }},
      {"dispatched",
       [](cursor at, cursor end) { return d::class_run_end<Lo, Hi, Except...>(at, end); }}};
  if constexpr (Lo == Hi && sizeof...(Except) == 0) {
    // The indentation's run, whose ends within the first vectors are predicted offsets.
    all.push_back(
        {"indentation", [](cursor at, cursor end) { return d::indentation_end<Lo>(at, end); }});
  }
#if PEG_VECTOR_RUNS_X86
  all.push_back({"sse2", [](cursor at, cursor end) {
                   return d::class_run_end_sse2<Lo, Hi, Except...>(at, end);
                 }});
  if (__builtin_cpu_supports("avx2")) {
    all.push_back({"avx2", [](cursor at, cursor end) {
                     return d::class_run_end_avx2<Lo, Hi, Except...>(at, end);
                   }});
  }
#endif
  return all;
}

template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
std::vector<kernel> utf8_kernels() {
  namespace d = peg::detail;
  std::vector<kernel> all = {
      {"portable",
       [](cursor at, cursor end) { return d::utf8_run_end_portable<Lo, Hi, Except...>(at, end); }},
      {"dispatched",
       [](cursor at, cursor end) { return d::utf8_run_end<Lo, Hi, Except...>(at, end); }}};
#if PEG_VECTOR_RUNS_X86
  all.push_back({"sse2", [](cursor at, cursor end) {
                   return d::utf8_run_end_sse2<Lo, Hi, Except...>(at, end);
                 }});
  if (__builtin_cpu_supports("avx2")) {
    all.push_back({"avx2", [](cursor at, cursor end) {
                     return d::utf8_run_end_avx2<Lo, Hi, Except...>(at, end);
                   }});
  }
#endif
  return all;
}

// xorshift32, seeded: the same texts on every run.
class random_bytes {
 public:
  explicit random_bytes(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    return state_;
  }
  std::uint32_t pick(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t state_;
};

// Pieces that texts are made of: bytes of the class, stops of every kind, well-formed sequences
// of each length and edge of range, and ill-formed ones (overlong, surrogate, above U+10FFFF,
// stray and missing continuations, bytes that lead nothing).
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> all = {
      "a", "abcdefgh", "0123456789", " ", "        ", "\"", "\\", std::string(1, '\0'), "\x01",
      "\x1f", "\x7f", "\xc2\x80", "\xc2\xbf", "\xdf\xbf", "\xe0\xa0\x80", "\xe3\x81\xaf",
      "\xed\x9f\xbf", "\xee\x80\x80", "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf0\x9f\x98\x8a",
      "\xf3\xbf\xbf\xbf", "\xf4\x8f\xbf\xbf",
      // ill-formed
      "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf0\x80\x80\x80",
      "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\x80", "\xbf",
      "\xe3\x81", "\xf0\x9f\x98", "\xc2"};
  return all;
}

template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
void expect_kernels_agree_with_definitions(std::uint32_t seed) {
  const byte_class in{Lo, Hi, std::string{static_cast<char>(Except)...}};
  const std::vector<kernel> class_runs = class_kernels<Lo, Hi, Except...>();
  const std::vector<kernel> utf8_runs = utf8_kernels<Lo, Hi, Except...>();
  guarded_text guarded;
  random_bytes random(seed);
  const std::vector<std::string>& all = pieces();
  for (int round = 0; round < 3000; ++round) {
    // Mostly bytes of the class, so that runs grow long; a piece of any kind now and then.
    std::string text;
    const std::uint32_t length = 1 + random.pick(round % 10 == 0 ? 300 : 90);
    while (text.size() < length) {
      const std::uint32_t kind = random.pick(8);
      text +=
          kind < 4 ? all[random.pick(5)] : all[random.pick(static_cast<std::uint32_t>(all.size()))];
    }
    const cursor start = guarded.place(text);
    const cursor end = guarded.end();
    // Every start within the first 40 bytes: every alignment to the vectors, and starts inside a
    // sequence, where the run stops at once.
    for (std::size_t offset = 0; offset < 40 && offset < text.size(); ++offset) {
      const cursor at = start + offset;
      const cursor expected_class = class_end_by_definition(in, at, end);
      const cursor expected_utf8 = utf8_end_by_definition(in, at, end);
      for (const kernel& each : class_runs) {
        ASSERT_EQ(each.run(at, end) - at, expected_class - at)
            << "class run, " << each.name << ", seed " << seed << ", round " << round << ", offset "
            << offset;
      }
      for (const kernel& each : utf8_runs) {
        ASSERT_EQ(each.run(at, end) - at, expected_utf8 - at)
            << "UTF-8 run, " << each.name << ", seed " << seed << ", round " << round << ", offset "
            << offset;
      }
    }
  }
}

TEST(vector_runs, string_body_class) {
  expect_kernels_agree_with_definitions<0x20, 0x7F, '"', '\\'>(20261225U);
}

TEST(vector_runs, digits) {
  expect_kernels_agree_with_definitions<'0', '9'>(7U);
}

TEST(vector_runs, one_character_class_of_indentation) {
  expect_kernels_agree_with_definitions<' ', ' '>(99U);
}

// A range bounded on both sides with exceptions inside it: each bound and each exception is its
// own test of the vector, all of which must stop the run.
TEST(vector_runs, range_with_exceptions_inside) {
  expect_kernels_agree_with_definitions<'A', 'z', '\\', '_'>(4242U);
}

TEST(vector_runs, all_of_ascii_but_the_nul) {
  expect_kernels_agree_with_definitions<0x01, 0x7F>(12345U);
}

// Each well-formed and ill-formed piece at every position of a block of 32 bytes of the class
// and across its end, with the text's end right after it, within a vector or at its edge.
TEST(vector_runs, every_piece_at_every_position_and_text_end) {
  const byte_class in{0x20, 0x7F, "\"\\"};
  const std::vector<kernel> utf8_runs = utf8_kernels<0x20, 0x7F, '"', '\\'>();
  guarded_text guarded;
  for (const std::string& piece : pieces()) {
    for (std::size_t before = 0; before < 70; ++before) {
      for (std::size_t after = 0; after < 40; after += 7) {
        const std::string text = std::string(before, 'x') + piece + std::string(after, 'y');
        const cursor start = guarded.place(text);
        const cursor expected = utf8_end_by_definition(in, start, guarded.end());
        for (const kernel& each : utf8_runs) {
          ASSERT_EQ(each.run(start, guarded.end()) - start, expected - start)
              << each.name << ", piece of " << piece.size() << " bytes after " << before
              << " blanks, " << after << " after it";
        }
      }
    }
  }
}

// Every pair of bytes, and every lead of three or four bytes with every second byte and the
// third and fourth bytes drawn from the edges of the continuation range and beyond, after a
// stretch of the class that puts them at each place around the edges of a vector of sixteen
// and of thirty-two bytes (inside a block, cut by its end, at the start of the next), then the
// class again and a quote that stops the run. The run must end where RFC 3629 says.
TEST(vector_runs, every_short_sequence_at_the_edges_of_the_vectors) {
  const byte_class in{0x20, 0x7F, "\"\\"};
  const std::vector<kernel> utf8_runs = utf8_kernels<0x20, 0x7F, '"', '\\'>();
  guarded_text guarded;
  constexpr std::size_t places[] = {0, 1, 13, 14, 15, 16, 17, 28, 29, 30, 31, 32, 33, 45, 61, 62};
  constexpr unsigned char edges[] = {0x00, 0x22, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                     0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE1, 0xFF};
  const auto expect_agreement = [&](const std::string& sequence) {
    for (const std::size_t before : places) {
      const std::string text = std::string(before, 'x') + sequence + "yyyyy\"";
      const cursor start = guarded.place(text);
      const cursor expected = utf8_end_by_definition(in, start, guarded.end());
      for (const kernel& each : utf8_runs) {
        ASSERT_EQ(each.run(start, guarded.end()) - start, expected - start)
            << each.name << ", " << before << " bytes before the sequence of " << sequence.size()
            << " bytes " << std::hex
            << static_cast<unsigned>(static_cast<unsigned char>(sequence[0])) << " "
            << static_cast<unsigned>(static_cast<unsigned char>(sequence[1]));
      }
    }
  };
  for (unsigned first = 0x01; first < 0x100; ++first) {
    for (unsigned second = 0x01; second < 0x100; ++second) {
      expect_agreement({static_cast<char>(first), static_cast<char>(second)});
    }
  }
  for (unsigned lead = 0xE0; lead <= 0xF7; ++lead) {
    for (unsigned second = 0x01; second < 0x100; ++second) {
      for (const unsigned char third : edges) {
        if (third == 0) {
          continue;
        }
        expect_agreement(
            {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
        if (lead >= 0xF0 && (second & 0xC0U) == 0x80 && (third & 0xC0U) == 0x80) {
          for (const unsigned char fourth : edges) {
            if (fourth != 0) {
              expect_agreement({static_cast<char>(lead), static_cast<char>(second),
                                static_cast<char>(third), static_cast<char>(fourth)});
            }
          }
        }
      }
    }
  }
}

}  // namespace
