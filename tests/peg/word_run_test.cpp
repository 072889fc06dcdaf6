// The word-at-a-time run: the same class as ranges<> minus the excluded characters over every
// byte, the run's end at every alignment and length, and a text that ends right before an
// unreadable page; each under a context that knows the text's end and one that does not. The
// indentation run against the byte loop of its class.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "peg/chars.hpp"
#include "peg/lookup.hpp"
#include "peg/matcher.hpp"
#include "peg/word_run.hpp"

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#define PEG_TREES_HAVE_MMAN 1
#endif

namespace {

// A context that tells word_run where the text ends, so that it takes whole words.
struct bounded : peg::no_tree, peg::text_bound {};

template <class M, class Context>
std::ptrdiff_t match_length_in(const char* text, Context& context) {
  peg::cursor at = text;
  if (!M::match(at, context)) {
    EXPECT_EQ(at, text) << "a failed match moved the cursor";
    return -1;
  }
  return at - text;
}

// The length of the match at `text`, -1 for none; the byte-at-a-time form (a context without the
// text's end) and the word-wide form must agree.
template <class M>
std::ptrdiff_t match_length(const char* text) {
  peg::no_tree bytewise;
  bounded wordwise;
  wordwise.text_end = text + std::strlen(text);
  const std::ptrdiff_t length = match_length_in<M>(text, wordwise);
  EXPECT_EQ(match_length_in<M>(text, bytewise), length) << "the two forms disagree";
  return length;
}

// For every byte: word_run<Lo, Hi, Except...> takes a run of it exactly where ranges<Lo, Hi>
// matches it and it is none of Except, wherever the byte falls in a word.
template <unsigned char Lo, unsigned char Hi, unsigned char... Except>
void expect_class_of_ranges_minus_excluded() {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    const bool in_class = peg::ranges<Lo, Hi>::contains(c) && ((c != Except) && ...) && c != 0;
    for (std::size_t run = 1; run <= 9; ++run) {
      const std::string text = std::string(run, static_cast<char>(c)) + "\xff";
      using word_run = peg::word_run<Lo, Hi, Except...>;
      EXPECT_EQ(match_length<word_run>(text.c_str()),
                in_class ? static_cast<std::ptrdiff_t>(run) : -1)
          << "byte " << code << ", run of " << run;
    }
  }
}

TEST(word_run, digits) {
  expect_class_of_ranges_minus_excluded<'0', '9'>();
}

TEST(word_run, ascii_from_blank_without_quote_and_backslash) {
  expect_class_of_ranges_minus_excluded<0x20, 0x7F, '"', '\\'>();
}

TEST(word_run, all_of_ascii) {
  expect_class_of_ranges_minus_excluded<0x01, 0x7F>();
}

// Runs of every length up to three words, beginning at every offset in a word, ended by each
// kind of byte that stops a run: the terminator, a byte below and above the range, an excluded
// character and a byte above 127.
TEST(word_run, ends_at_every_alignment_and_length) {
  using run = peg::word_run<'a', 'y', 'q'>;
  alignas(8) char buffer[64];
  for (const char stop : {'\0', '`', 'z', 'q', '\xe9'}) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t length = 0; length <= 24; ++length) {
        std::memset(buffer, 'b', sizeof buffer);
        buffer[offset + length] = stop;
        buffer[offset + length + 1] = '\0';
        EXPECT_EQ(match_length<run>(buffer + offset),
                  length == 0 ? -1 : static_cast<std::ptrdiff_t>(length))
            << "stop " << static_cast<int>(static_cast<unsigned char>(stop)) << ", offset "
            << offset << ", length " << length;
      }
    }
  }
}

// indent_run against lookup_run of the same class, its byte-at-a-time form: every text of up to
// five bytes of whitespace and a stop, and line breaks before indentation of every depth up to
// three words at every alignment, followed by each kind of stop.
using indentation = peg::indent_run<' ', '\n', '\r', '\t'>;
using whitespace_bytes = peg::lookup_run<'\t', '\n', '\r', '\r', ' '>;

TEST(indent_run, takes_what_a_byte_loop_takes_on_short_texts) {
  constexpr char alphabet[] = {' ', '\n', '\r', '\t', 'x', '\xe9', '\x0b'};
  std::string text;
  for (int length = 1; length <= 5; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) {
      combinations *= static_cast<int>(sizeof alphabet);
    }
    for (int n = 0; n < combinations; ++n) {
      text.clear();
      for (int i = 0, rest = n; i < length; ++i, rest /= static_cast<int>(sizeof alphabet)) {
        text += alphabet[rest % static_cast<int>(sizeof alphabet)];
      }
      EXPECT_EQ(match_length<indentation>(text.c_str()),
                match_length<whitespace_bytes>(text.c_str()))
          << "text of " << length << " bytes, case " << n;
    }
  }
}

TEST(indent_run, takes_indentation_of_every_depth_at_every_alignment) {
  alignas(8) char buffer[80];
  for (const char stop : {'\0', '"', '{', '\xe9', '\x0b'}) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t depth = 0; depth <= 40; ++depth) {
        std::memset(buffer, 'x', sizeof buffer);
        buffer[offset] = '\n';
        std::memset(buffer + offset + 1, ' ', depth);
        buffer[offset + 1 + depth] = stop;
        buffer[offset + 2 + depth] = '\0';
        // A tab or line break in the middle of the indentation does not end it.
        if (depth > 20) {
          buffer[offset + 12] = '\t';
        }
        EXPECT_EQ(match_length<indentation>(buffer + offset),
                  static_cast<std::ptrdiff_t>(depth + 1))
            << "stop " << static_cast<int>(static_cast<unsigned char>(stop)) << ", offset "
            << offset << ", depth " << depth;
      }
    }
  }
}

// utf8_run over a string's body: ASCII of the class and whole well-formed sequences (RFC 3629),
// ended before a byte of the class's complement or of a sequence that is not well-formed, in
// both forms. Lengths derived by hand from the bytes.
struct utf8_run_case {
  const char* name;
  std::string text;
  std::ptrdiff_t length;
};

class utf8_run_test : public ::testing::TestWithParam<utf8_run_case> {};

TEST_P(utf8_run_test, takes_ascii_and_whole_sequences) {
  using body = peg::utf8_run<0x20, 0x7F, '"', '\\'>;
  EXPECT_EQ(match_length<body>(GetParam().text.c_str()), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    utf8_run, utf8_run_test,
    ::testing::Values(utf8_run_case{"ascii_to_quote", "abc\"", 3},
                      utf8_run_case{"three_bytes_to_quote", "\xe3\x81\xaf\"", 3},
                      utf8_run_case{"every_length", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x\\", 10},
                      utf8_run_case{"cut_sequence_alone", "\xe3\x81\"", -1},
                      utf8_run_case{"ascii_then_cut_sequence", "a\xe3\x81\"", 1},
                      utf8_run_case{"overlong", "\xc0\xaf", -1},
                      utf8_run_case{"surrogate_after_text", "ab\xed\xa0\x80", 2},
                      utf8_run_case{"above_u10ffff", "\xf4\x90\x80\x80", -1},
                      utf8_run_case{"stray_continuation", "x\x80", 1},
                      utf8_run_case{"control_byte", "x\x1f", 1},
                      utf8_run_case{
                          "long_mixed_text",
                          "RT @a: \xe4\xbb\x8a\xe6\x97\xa5\xe3\x81\xaf http://t.co \xe6\x9d\xb1"
                          "\xe4\xba\xac\xe3\x80\x82 \xf0\x9f\x98\x8a\xe5\x86\x99\xe7\x9c\x9f"
                          "\xe3\x81\xae\xe3\x81\xa7\xe3\x81\x99\"",
                          58}),
    [](const auto& info) { return std::string(info.param.name); });

#if PEG_TREES_HAVE_MMAN
// A text whose terminator is the last byte before a page that cannot be read: a run that loaded
// a word past the terminator would crash. Every start in the last five words is tried.
TEST(word_run, never_loads_past_the_terminator) {
  using digits = peg::word_run<'0', '9'>;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const mapping =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* const first = static_cast<char*>(mapping);
  ASSERT_EQ(mprotect(first + page, page, PROT_NONE), 0);
  std::memset(first, '7', page - 1);
  first[page - 1] = '\0';
  for (std::size_t left = 1; left <= 40; ++left) {
    EXPECT_EQ(match_length<digits>(first + page - 1 - left), static_cast<std::ptrdiff_t>(left))
        << left << " digits before the terminator";
  }
  EXPECT_EQ(match_length<digits>(first + page - 1), -1);
  // The same with blanks, for indent_run.
  std::memset(first, ' ', page - 1);
  for (std::size_t left = 1; left <= 40; ++left) {
    EXPECT_EQ(match_length<indentation>(first + page - 1 - left), static_cast<std::ptrdiff_t>(left))
        << left << " blanks before the terminator";
  }
  munmap(mapping, 2 * page);
}
#endif

}  // namespace
