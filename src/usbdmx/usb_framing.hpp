// The bytes that go to a USB DMX interface and the detection of a DMX USB
// Pro in what comes back; no I/O here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/engine.hpp"
#include "usbdmx/pro_message.hpp"

namespace brivane {

// DMX start code of a dimmer/level packet.
inline constexpr std::uint8_t kDmxStartCode = 0x00;
inline constexpr std::size_t kOpenDmxFrameSize = 1 + kUniverseSize;  // 513

using ProRequest = std::array<std::uint8_t, pro::kGetParametersSize>;
using ProFrame = std::array<std::uint8_t, pro::kDmxFrameSize>;
using OpenDmxFrame = std::array<std::uint8_t, kOpenDmxFrameSize>;

// 7E 03 02 00 00 00 E7: the widget parameters request.
ProRequest pro_parameters_request();

// 7E 06 01 02 00 <512 slots> E7.
void build_pro_frame(const Universe& slots, ProFrame& out);

// 00 <512 slots>, sent after a break.
void build_open_dmx_frame(const Universe& slots, OpenDmxFrame& out);

// True when the start byte and the parameters label stand next to each other
// anywhere in the bytes received (a reply may follow other bytes).
bool holds_pro_reply(std::span<const std::uint8_t> received);

}  // namespace brivane
