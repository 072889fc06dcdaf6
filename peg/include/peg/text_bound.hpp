#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "peg/config.hpp"
#include "peg/cursor.hpp"
#include "peg/fatal_check.hpp"

namespace peg {

// A context that knows where its text ends: `text_end` points at the NUL that follows the text,
// or is null when it is not known. peg::parse over a text and peg::report_error set it for the
// parse. Where it is known, end_of_text matches there alone, so a NUL before it is an ordinary
// byte that no terminal matches; word-wide matchers load whole words only where they lie before
// it.
struct text_bound {
  cursor text_end = nullptr;
};

template <class Context>
concept knows_text_end = std::derived_from<Context, text_bound>;

// A text whose last byte is followed by a NUL that is not part of it, as the bytes of a
// std::string and of a string literal are. peg::parse and peg::report_error read that NUL as the
// end of the text and copy nothing; a text not known to be followed by one (a std::string_view)
// is copied once. The caller of the (pointer, size) form promises the NUL; the checked build
// verifies it.
class terminated_text {
 public:
  explicit terminated_text(const std::string& text) noexcept : text_(text) {}
  terminated_text(const char* text, std::size_t size) noexcept : text_(text, size) {
#if PEG_CHECKED
    PEG_FATAL_CHECK(text[size] == '\0');
#endif
  }

  [[nodiscard]] std::string_view view() const noexcept {
    return text_;
  }

 private:
  std::string_view text_;
};

}  // namespace peg
