#pragma once

namespace peg {

// A position in a NUL-terminated text. The caller owns the variable; every matcher takes it by
// reference, reads the text through it and moves it forward. Matchers never write the text.
using cursor = const char*;

// Characters are compared as unsigned 8-bit codes, so bytes of 128 and above never collide with
// the ASCII characters that the grammars name.
constexpr unsigned char code_at(cursor at) noexcept {
  return static_cast<unsigned char>(*at);
}

}  // namespace peg
