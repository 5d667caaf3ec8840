// Art-Net packet layouts: every offset named once. Multi-byte fields are
// written and read here only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brivane::artnet {

inline constexpr std::uint16_t kPort = 6454;
inline constexpr std::uint16_t kProtocolVersion = 14;
inline constexpr std::array<std::uint8_t, 8> kId = {'A', 'r', 't', '-', 'N', 'e', 't', 0};

inline constexpr std::uint16_t kOpPoll = 0x2000;
inline constexpr std::uint16_t kOpPollReply = 0x2100;
inline constexpr std::uint16_t kOpDmx = 0x5000;

// Common header: ID, OpCode (low byte first).
namespace header {
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kOpCode = 8;
inline constexpr std::size_t kProtVer = 10;  // high byte first
inline constexpr std::size_t kSize = 10;     // ID + OpCode
}  // namespace header

// ArtDmx: one universe of 512 slots.
namespace dmx {
inline constexpr std::size_t kSequence = 12;
inline constexpr std::size_t kPhysical = 13;
inline constexpr std::size_t kSubUni = 14;
inline constexpr std::size_t kNet = 15;
inline constexpr std::size_t kLength = 16;  // high byte first
inline constexpr std::size_t kData = 18;
inline constexpr std::size_t kSlots = 512;
inline constexpr std::size_t kSize = kData + kSlots;  // 530
}  // namespace dmx

// ArtPoll as this program sends it.
namespace poll {
inline constexpr std::size_t kFlags = 12;
inline constexpr std::size_t kDiagPriority = 13;
inline constexpr std::size_t kSize = 14;
inline constexpr std::uint8_t kFlagsValue = 0x02;  // send a reply when a node changes
}  // namespace poll

// ArtPollReply: the fields this program reads.
namespace reply {
inline constexpr std::size_t kMinSize = 14;  // header, ProtVer, and at least the IP address
inline constexpr std::size_t kIp = 10;       // four bytes
inline constexpr std::size_t kNetSwitch = 18;
inline constexpr std::size_t kSubSwitch = 19;
inline constexpr std::size_t kShortName = 26;
inline constexpr std::size_t kShortNameEnd = 44;
inline constexpr std::size_t kLongName = 44;
inline constexpr std::size_t kLongNameEnd = 108;
inline constexpr std::size_t kNumPortsLo = 173;
inline constexpr std::size_t kPortTypes = 174;  // four bytes
inline constexpr std::size_t kSwOut = 190;      // four bytes
inline constexpr std::size_t kPortsEnd = 194;   // port fields are read only when this long
inline constexpr std::size_t kMaxPorts = 4;
inline constexpr std::uint8_t kPortCanOutput = 0x80;
}  // namespace reply

using DmxPacket = std::array<std::uint8_t, dmx::kSize>;
using PollPacket = std::array<std::uint8_t, poll::kSize>;

inline void write_header(std::span<std::uint8_t> p, std::uint16_t opcode) {
  for (std::size_t i = 0; i < kId.size(); ++i) p[header::kId + i] = kId[i];
  p[header::kOpCode] = static_cast<std::uint8_t>(opcode & 0xFF);
  p[header::kOpCode + 1] = static_cast<std::uint8_t>(opcode >> 8);
}

inline void write_version(std::span<std::uint8_t> p) {
  p[header::kProtVer] = static_cast<std::uint8_t>(kProtocolVersion >> 8);
  p[header::kProtVer + 1] = static_cast<std::uint8_t>(kProtocolVersion & 0xFF);
}

// The fixed part of an ArtDmx (header, version, Physical 0, length 512).
inline void init_dmx(DmxPacket& p) {
  p.fill(0);
  write_header(p, kOpDmx);
  write_version(p);
  p[dmx::kPhysical] = 0;
  p[dmx::kLength] = static_cast<std::uint8_t>(dmx::kSlots >> 8);
  p[dmx::kLength + 1] = static_cast<std::uint8_t>(dmx::kSlots & 0xFF);
}

// Sequence and port-address of one universe; Net keeps bits 8-14 only.
inline void set_dmx_route(DmxPacket& p, std::uint8_t sequence, std::uint16_t universe) {
  p[dmx::kSequence] = sequence;
  p[dmx::kSubUni] = static_cast<std::uint8_t>(universe & 0xFF);
  p[dmx::kNet] = static_cast<std::uint8_t>((universe >> 8) & 0x7F);
}

inline PollPacket make_poll() {
  PollPacket p{};
  write_header(p, kOpPoll);
  write_version(p);
  p[poll::kFlags] = poll::kFlagsValue;
  p[poll::kDiagPriority] = 0;
  return p;
}

// True when the datagram starts with the Art-Net ID and the given OpCode.
inline bool has_opcode(std::span<const std::uint8_t> d, std::uint16_t opcode) {
  if (d.size() < header::kSize) return false;
  for (std::size_t i = 0; i < kId.size(); ++i)
    if (d[header::kId + i] != kId[i]) return false;
  return d[header::kOpCode] == (opcode & 0xFF) && d[header::kOpCode + 1] == (opcode >> 8);
}

}  // namespace brivane::artnet
