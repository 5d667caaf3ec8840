/*
 * Fills fixed-size byte arrays with the messages for both kinds of interface and searches received
 * bytes for a Pro reply. The builders write each byte of the caller's buffer, so one buffer can
 * serve frame after frame.
 */
#include "usbdmx/usb_framing.hpp"

#include <algorithm>

namespace brivane {

ProRequest pro_parameters_request() {
  ProRequest m{};
  m[pro::kStartOffset] = pro::kStart;
  m[pro::kLabelOffset] = pro::kLabelGetParameters;
  // The length goes low byte first: 2 becomes 02 00, and the 513 of a DMX frame becomes 01 02.
  m[pro::kLengthLowOffset] = pro::kGetParametersDataLength & 0xFF;
  m[pro::kLengthHighOffset] = (pro::kGetParametersDataLength >> 8) & 0xFF;
  // The two data bytes stay 0: no user configuration requested.
  m[pro::kDataOffset + pro::kGetParametersDataLength] = pro::kEnd;
  return m;
}

void build_pro_frame(const Universe& slots, ProFrame& out) {
  out[pro::kStartOffset] = pro::kStart;
  out[pro::kLabelOffset] = pro::kLabelSendDmx;
  out[pro::kLengthLowOffset] = pro::kDmxDataLength & 0xFF;
  out[pro::kLengthHighOffset] = (pro::kDmxDataLength >> 8) & 0xFF;
  out[pro::kDataOffset] = kDmxStartCode;
  // The slots begin one byte into the data because the start code takes the first place.
  std::copy(slots.begin(), slots.end(), out.begin() + pro::kDataOffset + 1);
  out[pro::kDataOffset + pro::kDmxDataLength] = pro::kEnd;
}

void build_open_dmx_frame(const Universe& slots, OpenDmxFrame& out) {
  out[0] = kDmxStartCode;
  std::copy(slots.begin(), slots.end(), out.begin() + 1);
}

bool holds_pro_reply(std::span<const std::uint8_t> received) {
  const std::uint8_t pair[2] = {pro::kStart, pro::kLabelGetParameters};
  return std::search(received.begin(), received.end(), std::begin(pair), std::end(pair)) != received.end();
}

}  // namespace brivane
