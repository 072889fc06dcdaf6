#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "peg/cursor.hpp"
#include "peg/depth.hpp"
#include "peg/detail/error_tracker.hpp"
#include "peg/detail/spelling.hpp"
#include "peg/matcher.hpp"
#include "peg/parse.hpp"
#include "peg/step_budget.hpp"
#include "peg/text_bound.hpp"

namespace peg {

// Error reports for any grammar, at no cost to a successful parse: when a text is rejected, the
// grammar's recognizer runs once more on it with an error_context, whose observer notes where
// each terminal could not read on. The report gives the furthest such byte, which for a grammar
// that tries every continuation the text allows is the first byte that no text of the language can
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

// A terminal of one's own takes part as the runtime's do: it is spelled as its declaration says
// (peg::spell), and it notes the position that its `reach` gives, if it declares one, given where
// it began, where it stopped and whether it matched (null: nothing); else it fails at its start.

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
// byte inside the text, which a NUL-terminated text cannot hold, nesting deeper than the limit
// of the grammar or of the context, or a parse that spent its step budget (peg::step_budget)
// there, before it could tell whether the text is in the language.
enum class error_reason : std::uint8_t { missing_token, nul_byte, depth_limit, step_limit };

struct error_report {
  std::size_t offset = 0;             // from the start of the text; the length for its end
  std::size_t line = 1;               // from 1
  std::size_t column = 1;             // in bytes, from 1
  std::vector<std::string> expected;  // in the order the grammar tried them
  error_reason reason = error_reason::missing_token;
};

namespace detail {

// The depth count and the step budget of an error context whose base has none, so that the report
// pass on any text, on a grammar that recurses without consuming and on one that backtracks
// without bound, ends with a report.
struct base_counts_depth {};
template <class Base>
using report_depth = std::conditional_t<counts_depth<Base>, base_counts_depth, depth_limit>;
struct no_step_budget {};
template <class Base>
using report_steps = std::conditional_t<counts_steps<Base>, no_step_budget, step_budget>;

template <class Base>
constexpr bool report_rule_calls() noexcept {
  if constexpr (requires { Base::peg_rule_calls; }) {
    return Base::peg_rule_calls;
  } else {
    return true;
  }
}

}  // namespace detail

// The recognizer's context for the report pass: `Base` is the context that the grammar's
// recognizer needs (peg::recognizer_context, the default, or one with state of its own); the
// terminals run on the error context itself, which is one. Every error context counts depth and
// steps: with the base's count and budget where it has them, its own otherwise
// (peg::depth_limit's and peg::step_budget's defaults). A base that knows where its text ends
// (peg::text_bound, as the default does) has end_of_text match only at the end of the reported
// text. Each rule of the grammar is a call in the report pass (peg::rule_calls), which compiles
// faster than a pass folded into the recursion points and takes more instructions; a base that
// declares `peg_rule_calls` itself chooses instead (false: folded, for a grammar whose reports
// are a hot path).
template <class Base = recognizer_context>
class error_context : public Base,
                      public detail::error_tracker,
                      public detail::report_depth<Base>,
                      public detail::report_steps<Base> {
 public:
  using base_context = Base;
  using observer = detail::error_observer;
  // Rule calls, unless the base chooses.
  static constexpr bool peg_rule_calls = detail::report_rule_calls<Base>();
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

// The report over a text that a NUL follows. The reason is step_limit, at the offset where the
// budget ran out, when the pass spent it; otherwise depth_limit, at the level refused, when the
// depth limit cut the pass short, whatever it had read before; otherwise nul_byte where the
// reported byte is a NUL of the text.
template <class Rule, class Base>
error_report report_terminated(std::string_view text, error_context<Base>& context,
                               std::span<const terminal_name> names) {
  const cursor text_end = text.data() + text.size();
  if constexpr (knows_text_end<Base>) {
    const text_end_scope bound(context, text_end);
    context.start(text.data(), text_end);
    cursor at = text.data();
    static_cast<void>(parse<Rule>(at, context));
  } else {
    context.start(text.data(), text_end);
    cursor at = text.data();
    static_cast<void>(parse<Rule>(at, context));
  }
  error_report report;
  if (context.steps_exceeded()) {
    // Nothing is known of the text beyond where the budget ran out, nor of what it lacks.
    report.offset = static_cast<std::size_t>(context.steps_exceeded_offset());
    const auto [line, column] = detail::line_and_column(text, report.offset);
    report.line = line;
    report.column = column;
    report.reason = error_reason::step_limit;
    return report;
  }
  report.offset = static_cast<std::size_t>(context.furthest() - text.data());
  if (report.offset > text.size()) {
    report.offset = text.size();
  }
  const depth_limit& depth = context;
  if (depth.depth_exceeded()) {
    report.offset = static_cast<std::size_t>(depth.depth_exceeded_offset());
    report.reason = error_reason::depth_limit;
  } else if (report.offset < text.size() && text[report.offset] == '\0') {
    report.reason = error_reason::nul_byte;
  }
  const auto [line, column] = detail::line_and_column(text, report.offset);
  report.line = line;
  report.column = column;
  if (report.reason == error_reason::depth_limit) {
    return report;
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

}  // namespace detail

// Runs Rule, the entry rule of a grammar's recognizer, over the whole of `text` with the context,
// and reports where and why it fails. The text is taken as peg::parse takes it (see
// peg::text_like): read where it is when a NUL is known to follow it, copied once otherwise, and
// never read past; report_error sets the context's text end itself. The context is otherwise
// prepared as the grammar's recognizer needs it (its depth limit, its step budget). A parse cut
// short by the step budget or the depth limit is reported as that, where it was cut; a grammar
// that rejects for a reason of its own sets `reason` afterwards from the context's state.
template <class Rule, class Base, text_like Text>
error_report report_error(const Text& text, error_context<Base>& context,
                          std::span<const terminal_name> names = {}) {
  if constexpr (detail::always_terminated<Text>) {
    return detail::report_terminated<Rule>(detail::source_of(text).text, context, names);
  } else {
    const detail::text_source source = detail::source_of(text);
    if (source.terminated) {
      return detail::report_terminated<Rule>(source.text, context, names);
    }
    const std::string copy(source.text);
    return detail::report_terminated<Rule>(copy, context, names);
  }
}

// The report over the `length` bytes at `text`, taken as a std::string_view: copied, and never
// read past. Where a NUL is known to follow them, peg::terminated_text(text, length) saves the
// copy.
template <class Rule, class Base>
error_report report_error(const char* text, std::size_t length, error_context<Base>& context,
                          std::span<const terminal_name> names = {}) {
  return report_error<Rule>(std::string_view(text, length), context, names);
}

// The message of a report: "expected ',' or ']'", "unexpected NUL byte; expected ...", "nested
// too deeply", "the parse took more steps than its budget allows".
inline std::string error_message(const error_report& report) {
  std::string message;
  if (report.reason == error_reason::depth_limit) {
    return "nested too deeply";
  }
  if (report.reason == error_reason::step_limit) {
    return "the parse took more steps than its budget allows";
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

namespace detail {

// The length of the well-formed UTF-8 sequence (RFC 3629) at `at`, of two to four bytes, that
// ends at or before `end`; 0 when the bytes there are not one.
inline std::size_t utf8_sequence_length(const char* at, const char* end) noexcept {
  const auto lead = static_cast<unsigned char>(*at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (end - at < static_cast<std::ptrdiff_t>(length)) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(at[i]);
    if (byte < low || byte > high) {
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Calls shown(begin, length, tab) for each character of `text` as a terminal may be given it,
// one column each: printable ASCII and well-formed UTF-8 sequences of characters other than C1
// controls (U+0080 to U+009F) as they are, a tab as a tab, and every other byte (C0 controls,
// DEL, bytes of ill-formed UTF-8) alone as "." with `length` 1.
template <class Shown>
void for_each_shown(std::string_view text, Shown shown) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    const auto c = static_cast<unsigned char>(*at);
    std::size_t length = 1;
    bool kept = c == '\t' || (0x20 <= c && c < 0x7F);
    if (c >= 0x80) {
      const std::size_t sequence = utf8_sequence_length(at, end);
      if (sequence != 0 && !(c == 0xC2 && static_cast<unsigned char>(at[1]) < 0xA0)) {
        kept = true;
        length = sequence;
      }
    }
    shown(at, length, kept);
    at += length;
  }
}

}  // namespace detail

// `text` with every byte that a terminal could take as a control, or that is not well-formed
// UTF-8, written as "." (tabs too): what error messages show of names and texts they quote.
inline std::string printable(std::string_view text) {
  std::string result;
  detail::for_each_shown(text, [&](const char* at, std::size_t length, bool kept) {
    if (kept && *at != '\t') {
      result.append(at, length);
    } else {
      result += '.';
    }
  });
  return result;
}

// Writes a report as compilers do: "NAME:LINE:COLUMN: error: MESSAGE", then the line of the text
// and a caret under the column. The name is written as peg::printable gives it. Of the line,
// tabs are kept, so that the caret lines up, printable ASCII and well-formed UTF-8 other than C1
// controls are written as they are, one column a character, and every other byte as '.', one
// column a byte: no byte of the text reaches a terminal as a control. A line longer than 120
// bytes is shown as the stretch of it around the column, marked by "..." at the cut ends.
inline void write_error(std::ostream& out, std::string_view name, std::string_view text,
                        const error_report& report) {
  out << printable(name) << ':' << report.line << ':' << report.column
      << ": error: " << error_message(report) << '\n';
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
  const char* const error_at = text.data() + offset;
  detail::for_each_shown(text.substr(shown_start, shown_end - shown_start),
                         [&](const char* at, std::size_t length, bool kept) {
                           if (kept) {
                             source.append(at, length);
                           } else {
                             source += '.';
                           }
                           if (at < error_at) {
                             caret += *at == '\t' ? '\t' : ' ';
                           }
                         });
  if (shown_end < line_end) {
    source += "...";
  }
  out << source << '\n' << caret << "^\n";
}

}  // namespace peg
