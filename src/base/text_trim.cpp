/*
 * Trims UTF-8 text at both ends and returns a view into the caller's bytes, which must outlive the
 * result. The front is scanned first and the back scan stops where it ended, so text made only of
 * white space gives an empty view.
 */
#include "base/text_trim.hpp"

#include <cstdint>

namespace brivane {

namespace {

bool is_space_code(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the white-space character starting at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) return is_space_code(c0) ? 1 : 0;
  if (c0 == 0xC2 && i + 1 < s.size()) {
    unsigned char c1 = b(i + 1);
    return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;
  }
  if ((c0 == 0xE1 || c0 == 0xE2 || c0 == 0xE3) && i + 2 < s.size()) {
    unsigned char c1 = b(i + 1), c2 = b(i + 2);
    if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return 0;
    // E2 80 89 gives 0x2000 | 0 | 0x09 = U+2009, a thin space, so the length is 3.
    std::uint32_t cp = (std::uint32_t(c0 & 0x0F) << 12) | (std::uint32_t(c1 & 0x3F) << 6) | (c2 & 0x3F);
    return is_space_code(cp) ? 3 : 0;
  }
  return 0;
}

// Length of the white-space character ending just before `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // A continuation byte alone gives 0, so stepping back finds the lead byte: for C2 A0, length 1
  // fails and length 2 matches.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t n = space_at(text, start);
    if (n == 0) break;
    start += n;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t n = space_before(text, end);
    if (n == 0 || end - n < start) break;
    end -= n;
  }
  return text.substr(start, end - start);
}

}  // namespace brivane
