// DMX USB Pro message layout: start byte, label, data length (low byte then
// high byte), data, end byte. Every offset is named here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivane::pro {

inline constexpr std::uint8_t kStart = 0x7E;
inline constexpr std::uint8_t kEnd = 0xE7;

inline constexpr std::size_t kStartOffset = 0;
inline constexpr std::size_t kLabelOffset = 1;
inline constexpr std::size_t kLengthLowOffset = 2;
inline constexpr std::size_t kLengthHighOffset = 3;
inline constexpr std::size_t kDataOffset = 4;
inline constexpr std::size_t kHeaderSize = kDataOffset;
inline constexpr std::size_t kTrailerSize = 1;  // the end byte

// Whole message size for a given data length.
constexpr std::size_t message_size(std::size_t data_length) {
  return kHeaderSize + data_length + kTrailerSize;
}

// Labels used here.
inline constexpr std::uint8_t kLabelGetParameters = 3;  // widget parameters request / reply
inline constexpr std::uint8_t kLabelSendDmx = 6;        // output-only DMX packet

// The parameters request carries a two-byte user configuration size (0).
inline constexpr std::size_t kGetParametersDataLength = 2;
// A DMX packet carries the start code followed by the 512 slots.
inline constexpr std::size_t kDmxDataLength = 513;

inline constexpr std::size_t kGetParametersSize = message_size(kGetParametersDataLength);  // 7
inline constexpr std::size_t kDmxFrameSize = message_size(kDmxDataLength);                 // 518

}  // namespace brivane::pro
