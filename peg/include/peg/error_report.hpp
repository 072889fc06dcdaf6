#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peg/cursor.hpp"
#include "peg/detail/error_tracker.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/parse.hpp"

namespace peg {

// Error reports for any grammar, at no cost to a successful parse: when a text is rejected, the
// grammar's recognizer runs once more on it with an error_context, whose terminals note where
// they could not read on. The report gives the furthest such byte, which for a grammar that
// tries every continuation the text allows is the first byte that no text of the language can
// continue with, and what was expected there.
//
// Every terminal counts byte by byte: a class fails at its byte, a literal after the prefix it
// matched ("tru]" fails at the "]"), a run at its first byte or, when it matched, at the byte
// where it stopped (a number's digits could have gone on there). Sequences of terminals, such as
// the bytes of a UTF-8 sequence, thus count to the byte that breaks them. spacing, which never
// fails, is never expected.
//
// Look-aheads: while the operand of peg::at or peg::not_at runs, nothing is noted, since a
// look-ahead consumes nothing and the bytes its operand read are read again by whatever follows
// it. A look-ahead that fails is itself the item expected at its position: `&E` as E, `!E` as
// "not E". This is the choice of lexy, whose lookahead and peek report no errors of their own
// operand, and of PEGTL, whose at<> and not_at<> disable error reporting inside; it keeps an
// expected set to what the text could go on with.

// A terminal of the grammar under the name its error reports use; a null name leaves the
// terminal out of every expected set (whitespace, for one). `spelling` is how the runtime spells
// the terminal: make entries with peg::name_terminal<T>.
struct terminal_name {
  std::string spelling;
  const char* name;
};

template <class Terminal>
terminal_name name_terminal(const char* name) {
  std::string spelling;
  detail::spell_item<Terminal>(spelling);
  return {std::move(spelling), name};
}

// Why the text was rejected where it was: a token missing (what the expected set says), a NUL
// byte inside the text, which a NUL-terminated text cannot hold, or nesting deeper than the
// limit of the grammar or of the context.
enum class error_reason : std::uint8_t { missing_token, nul_byte, depth_limit };

struct error_report {
  std::size_t offset = 0;             // from the start of the text; the length for its end
  std::size_t line = 1;               // from 1
  std::size_t column = 1;             // in bytes, from 1
  std::vector<std::string> expected;  // in the order the grammar tried them
  error_reason reason = error_reason::missing_token;
};

// The recognizer's context for the report pass: `Base` is the context that the grammar's
// recognizer needs (peg::no_tree, or one with state of its own), which the terminals are run on.
template <class Base = no_tree>
class error_context : public Base, public detail::error_tracker {
 public:
  using base_context = Base;
  using Base::Base;
};

namespace detail {

// The line breaks in a text. Blocks of 255 rows of 16 bytes are counted in byte-wide sums, which
// compilers vectorize to a compare and a subtract per 16 bytes; std::count widens every byte's
// count to a size_t and costs a fifth of a report's time on a megabyte.
inline std::size_t count_line_breaks(std::string_view text) noexcept {
  constexpr std::size_t lanes = 16;
  constexpr std::size_t rows = 255;  // the most that a byte-wide sum holds
  constexpr std::size_t block = lanes * rows;
  std::size_t breaks = 0;
  std::size_t done = 0;
  for (; text.size() - done >= block; done += block) {
    std::array<std::uint8_t, lanes> sums{};
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        sums[lane] =
            static_cast<std::uint8_t>(sums[lane] + (text[done + row * lanes + lane] == '\n'));
      }
    }
    for (const std::uint8_t sum : sums) {
      breaks += sum;
    }
  }
  const std::string_view rest = text.substr(done);
  return breaks + static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
}

// Line and column of an offset: the line breaks before it are counted in one pass, and its
// line's start is searched for backwards only when there is a break to find.
inline std::pair<std::size_t, std::size_t> line_and_column(std::string_view text,
                                                           std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t breaks = count_line_breaks(before);
  std::size_t line_start = before.size();
  if (breaks == 0) {
    line_start = 0;
  } else {
    while (before[line_start - 1] != '\n') {
      --line_start;
    }
  }
  return {breaks + 1, offset - line_start + 1};
}

}  // namespace detail

// Runs Rule, the entry rule of a grammar's recognizer, on the `length` bytes at `text` (followed
// by a NUL) with the context, and reports where and why it fails. The context is prepared as the
// grammar's recognizer needs it (its text's end, its depth limit). The reason is nul_byte where
// the reported byte is a NUL of the text, depth_limit where the context's depth limit refused a
// level there; a grammar that rejects for a reason of its own sets `reason` afterwards from the
// context's state.
template <class Rule, class Base>
error_report report_error(const char* text, std::size_t length, error_context<Base>& context,
                          std::span<const terminal_name> names = {}) {
  context.start(text, text + length);
  cursor at = text;
  static_cast<void>(parse<Rule>(at, context));
  error_report report;
  report.offset = static_cast<std::size_t>(context.furthest() - text);
  const auto [line, column] = detail::line_and_column({text, length}, report.offset);
  report.line = line;
  report.column = column;
  if (report.offset < length && text[report.offset] == '\0') {
    report.reason = error_reason::nul_byte;
  }
  if constexpr (counts_depth<error_context<Base>>) {
    if (context.depth_exceeded() &&
        static_cast<std::size_t>(context.depth_exceeded_offset()) == report.offset) {
      report.reason = error_reason::depth_limit;
    }
  }
  std::string spelling;
  for (const detail::item_speller item : context.expected()) {
    spelling.clear();
    item(spelling);
    const char* shown = spelling.c_str();
    for (const terminal_name& entry : names) {
      if (entry.spelling == spelling) {
        shown = entry.name;
        break;
      }
    }
    if (shown == nullptr) {
      continue;
    }
    bool repeated = false;
    for (const std::string& earlier : report.expected) {
      repeated = repeated || earlier == shown;
    }
    if (!repeated) {
      report.expected.emplace_back(shown);
    }
  }
  return report;
}

// The message of a report: "expected ',' or ']'", "unexpected NUL byte; expected ...".
inline std::string error_message(const error_report& report) {
  std::string message;
  if (report.reason == error_reason::depth_limit) {
    return "nested too deeply";
  }
  if (report.reason == error_reason::nul_byte) {
    message = "unexpected NUL byte";
    if (report.expected.empty()) {
      return message;
    }
    message += "; ";
  }
  if (report.expected.empty()) {
    return "unexpected text";
  }
  message += "expected ";
  for (std::size_t i = 0; i < report.expected.size(); ++i) {
    if (i > 0) {
      message += i + 1 == report.expected.size() ? " or " : ", ";
    }
    message += report.expected[i];
  }
  return message;
}

// Writes a report as compilers do: "NAME:LINE:COLUMN: error: MESSAGE", then the line of the text
// and a caret under the column. Bytes of the line other than printable text are written as '.',
// tabs kept, so that the caret lines up; UTF-8 continuation bytes take no column of the caret's
// line. A line longer than 120 bytes is shown as the stretch of it around the column, marked by
// "..." at the cut ends.
inline void write_error(std::ostream& out, std::string_view name, std::string_view text,
                        const error_report& report) {
  out << name << ':' << report.line << ':' << report.column << ": error: " << error_message(report)
      << '\n';
  const std::size_t offset = report.offset < text.size() ? report.offset : text.size();
  const std::size_t line_start = offset - (report.column - 1);
  std::size_t line_end = text.find('\n', line_start);
  if (line_end == std::string_view::npos) {
    line_end = text.size();
  }
  if (line_end > line_start && text[line_end - 1] == '\r') {
    --line_end;
  }
  constexpr std::size_t widest = 120;
  constexpr std::size_t before = 60;
  std::size_t shown_start = line_start;
  std::size_t shown_end = line_end;
  if (line_end - line_start > widest) {
    shown_start = offset - line_start > before ? offset - before : line_start;
    shown_end = shown_start + widest < line_end ? shown_start + widest : line_end;
  }
  const char* const opening = shown_start > line_start ? "..." : "";
  std::string source = opening;
  std::string caret = opening[0] != '\0' ? "   " : "";
  for (std::size_t i = shown_start; i < shown_end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    source += c == '\t' || c >= 0x80 || (0x20 <= c && c < 0x7F) ? static_cast<char>(c) : '.';
    if (i < offset && (c & 0xC0U) != 0x80) {
      caret += c == '\t' ? '\t' : ' ';
    }
  }
  if (shown_end < line_end) {
    source += "...";
  }
  out << source << '\n' << caret << "^\n";
}

}  // namespace peg
