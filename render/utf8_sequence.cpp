/*
 * Reads the length and the allowed second byte off the lead byte, then checks the following bytes
 * in turn.
 */
#include "render/utf8_sequence.hpp"

namespace peg_trees::detail {

utf8_sequence next_utf8_sequence(const char* at, const char* end) noexcept {
  const auto lead = static_cast<unsigned char>(*at);
  if (lead < 0x80) {
    return {1, true};
  }
  // The length of the sequence and the range of its second byte, by its first.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 would be overlong and ED A0 a surrogate, hence the narrower ranges.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i == end) {
      return {i, false};
    }
    const auto byte = static_cast<unsigned char>(at[i]);
    if (byte < low || byte > high) {
      // For E2 82 41 this returns 2, so 41 is read afresh as its own character.
      return {i, false};
    }
    // Only the second byte has a special range.
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

}  // namespace peg_trees::detail
