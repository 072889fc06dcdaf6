#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace peg_trees::bench {

// A JSON text of about `target_size` bytes, the same for a given seed on every platform: an array
// of records, each an object of nested objects and arrays, strings with every escape (also \u
// escapes and surrogate pairs) and raw UTF-8, numbers in every form (negative, zero, fractions,
// exponents with and without sign), true, false and null, with some records pretty-printed.
class json_document_generator {
 public:
  explicit json_document_generator(std::uint32_t seed) noexcept : state_(seed | 1U) {}

  std::string make(std::size_t target_size) {
    out_.clear();
    out_ += "[\n";
    bool first = true;
    while (out_.size() < target_size) {
      if (!first) {
        out_ += ",\n";
      }
      first = false;
      pretty_ = pick(4) == 0;
      record(1);
    }
    out_ += "\n]\n";
    return out_;
  }

 private:
  // xorshift32: fixed and portable, unlike the distributions of <random>.
  std::uint32_t next() noexcept {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    return state_;
  }
  std::uint32_t pick(std::uint32_t n) noexcept { return next() % n; }

  void space(int depth) {
    if (pretty_) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(2 * depth), ' ');
    }
  }

  void record(int depth) {
    static constexpr const char* keys[] = {"id",      "name", "tags",    "score", "active",
                                           "comment", "pos",  "history", "owner", "ratio"};
    out_ += '{';
    const std::uint32_t members = 3 + pick(6);
    for (std::uint32_t i = 0; i < members; ++i) {
      if (i > 0) {
        out_ += ',';
      }
      space(depth);
      out_ += '"';
      out_ += keys[pick(10)];
      out_ += pretty_ ? "\": " : "\":";
      value(depth + 1);
    }
    space(depth - 1);
    out_ += '}';
  }

  void array(int depth) {
    out_ += '[';
    const std::uint32_t elements = pick(7);
    for (std::uint32_t i = 0; i < elements; ++i) {
      if (i > 0) {
        out_ += pretty_ ? ", " : ",";
      }
      value(depth + 1);
    }
    out_ += ']';
  }

  void value(int depth) {
    const std::uint32_t kind = pick(depth < 5 ? 12 : 9);
    if (kind < 3) {
      string();
    } else if (kind < 6) {
      number();
    } else if (kind == 6) {
      out_ += "true";
    } else if (kind == 7) {
      out_ += "false";
    } else if (kind == 8) {
      out_ += "null";
    } else if (kind < 11) {
      array(depth);
    } else {
      record(depth);
    }
  }

  void string() {
    static constexpr const char* pieces[] = {"lorem",
                                             "ipsum ",
                                             "dolor sit",
                                             " amet",
                                             "\\n",
                                             "\\t",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "\\b\\f",
                                             "\\r",
                                             "\\u00e9",
                                             "\\u20AC",
                                             "caf\xc3\xa9",
                                             "\xe6\x97\xa5\xe6\x9c\xac",
                                             "\xf0\x9f\x98\x80",
                                             "\\uD83D\\uDE00",
                                             "x",
                                             "0123456789",
                                             "a longer run of plain text"};
    out_ += '"';
    const std::uint32_t count = pick(8);
    for (std::uint32_t i = 0; i < count; ++i) {
      out_ += pieces[pick(20)];
    }
    out_ += '"';
  }

  void number() {
    if (pick(3) == 0) {
      out_ += '-';
    }
    if (pick(8) == 0) {
      out_ += '0';
    } else {
      out_ += std::to_string(1 + pick(9));
      for (std::uint32_t digits = pick(7); digits > 0; --digits) {
        out_ += static_cast<char>('0' + pick(10));
      }
    }
    if (pick(2) == 0) {
      out_ += '.';
      for (std::uint32_t digits = 1 + pick(6); digits > 0; --digits) {
        out_ += static_cast<char>('0' + pick(10));
      }
    }
    if (pick(4) == 0) {
      static constexpr const char* exponents[] = {"e", "E", "e+", "E-", "e-", "E+"};
      out_ += exponents[pick(6)];
      out_ += std::to_string(pick(300));
    }
  }

  std::uint32_t state_;
  bool pretty_ = false;
  std::string out_;
};

// The document of the JSON benchmark rows: about 1 MB, made once.
inline const std::string& json_benchmark_document() {
  static const std::string document = json_document_generator(20261222).make(std::size_t{1} << 20);
  return document;
}

}  // namespace peg_trees::bench
