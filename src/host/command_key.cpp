/*
 * Draws 16 random bytes, turns them into printable Z85 text and compares such texts. Encoding
 * takes four bytes at a time and gives five characters, so the key comes out 20 characters long.
 */
#include "host/command_key.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/random.h>

namespace brivane::host {

namespace {
constexpr char kZ85[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // The first byte is the most significant, as Z85 requires. Five base-85 digits suffice, since
    // 85^5 is 4437053125, above 2^32.
    std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                      (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Digits come out lowest first, so the group is filled from the end: 86 gives "00011".
    for (int k = 4; k >= 0; --k) {
      group[k] = kZ85[v % 85];
      v /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::string make_command_key() {
  std::array<std::uint8_t, 16> raw{};
  std::size_t got = 0;
  while (got < raw.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues from got.
    const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("source aléatoire indisponible : ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  // Sixteen is a multiple of 4, so the optional holds a value.
  std::string key = *z85_encode(raw);
  explicit_bzero(raw.data(), raw.size());
  return key;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
  // Keeps the compiler from ending the loop at the first difference.
  asm volatile("" : "+r"(diff));
  return diff == 0;
}

}  // namespace brivane::host
