#pragma once

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <regex>
#include <streambuf>
#include <string>

namespace peg_trees::testing {

// A stream buffer that keeps what is written in storage reserved up front, so that writing never
// allocates. Once the room is used up it refuses more, which puts the writing stream into its bad
// state as a full disk would.
class bounded_buffer : public std::streambuf {
 public:
  explicit bounded_buffer(std::size_t room) { text_.reserve(room); }

  [[nodiscard]] const std::string& text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    if (text_.size() == text_.capacity()) {
      return traits_type::eof();
    }
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto taken = std::min(static_cast<std::size_t>(count), text_.capacity() - text_.size());
    text_.append(text, taken);
    return static_cast<std::streamsize>(taken);
  }

 private:
  std::string text_;
};

// Sends standard output and standard error into bounded buffers for its lifetime, then restores
// both streams with their states cleared.
class console_capture {
 public:
  explicit console_capture(std::size_t output_room = std::size_t{1} << 20)
      : output_(output_room),
        errors_(std::size_t{1} << 12),
        original_output_(std::cout.rdbuf(&output_)),
        original_errors_(std::cerr.rdbuf(&errors_)) {}
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;
  ~console_capture() {
    std::cout.rdbuf(original_output_);
    std::cerr.rdbuf(original_errors_);
    std::cout.clear();
    std::cerr.clear();
  }

  [[nodiscard]] const std::string& output() const { return output_.text(); }
  [[nodiscard]] const std::string& errors() const { return errors_.text(); }

 private:
  bounded_buffer output_;
  bounded_buffer errors_;
  std::streambuf* original_output_;
  std::streambuf* original_errors_;
};

// `output` with the seconds of every CPU usage report line replaced by "<t>".
inline std::string mask_times(const std::string& output) {
  static const std::regex seconds(R"(\) = [-+.0-9e]+ seconds\n)");
  return std::regex_replace(output, seconds, ") = <t> seconds\n");
}

}  // namespace peg_trees::testing
