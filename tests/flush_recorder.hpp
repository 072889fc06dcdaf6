#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

namespace peg_trees::test_support {

// A stream buffer that keeps what is written into it and the length of the text at every flush.
class flush_recorder : public std::streambuf {
 public:
  std::string text;
  std::vector<std::size_t> flushed_at;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      text.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize count) override {
    text.append(s, static_cast<std::size_t>(count));
    return count;
  }
  int sync() override {
    flushed_at.push_back(text.size());
    return 0;
  }
};

}  // namespace peg_trees::test_support
