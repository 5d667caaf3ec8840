// The per-run command key: 16 bytes from the system's random source, written
// as 20 Z85 characters. It is never logged, shown, stored or put in a URL.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brivane::host {

// Z85 of a byte string whose length is a multiple of 4; nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// 16 fresh random bytes (getrandom), as Z85. Throws when the source fails.
std::string make_command_key();

// Compares in time independent of where the texts differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace brivane::host
