/*
 * Checks the byte layouts sent to DMX USB interfaces, the search for a reply header in received
 * bytes, and the JSON form of the output status. The frame builders write into arrays the caller
 * owns, so the tests fill those with 0xAA first to expose a byte left unwritten.
 */
#include <gtest/gtest.h>

#include <vector>

#include "usbdmx/usb_framing.hpp"
#include "usbdmx/usb_status.hpp"

using namespace brivane;

TEST(UsbFraming, ParametersRequestBytes) {
  auto r = pro_parameters_request();
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.end()),
            (std::vector<std::uint8_t>{0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7}));
}

TEST(UsbFraming, ProFrameCarriesStartCodeAndSlots) {
  Universe u{};
  // The value is cut to 8 bits: slot 36 holds 253 and slot 37 holds 4. Neighbouring slots differ,
  // so a shift by one shows up.
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ProFrame f{};
  f.fill(0xAA);
  build_pro_frame(u, f);
  ASSERT_EQ(f.size(), 518u);
  EXPECT_EQ(f[0], 0x7E);
  EXPECT_EQ(f[1], 0x06);
  EXPECT_EQ(f[2], 0x01);
  // The length is sent low byte first: 0x01 + 0x02 * 256 = 513, the start code at f[4] plus 512
  // slots.
  EXPECT_EQ(f[3], 0x02);
  EXPECT_EQ(f[4], 0x00);
  for (std::size_t i = 0; i < u.size(); ++i) ASSERT_EQ(f[5 + i], u[i]) << i;
  EXPECT_EQ(f[517], 0xE7);
}

TEST(UsbFraming, OpenDmxFrame) {
  Universe u{};
  u[0] = 255;
  u[511] = 9;
  OpenDmxFrame f{};
  f.fill(0xAA);
  build_open_dmx_frame(u, f);
  ASSERT_EQ(f.size(), 513u);
  EXPECT_EQ(f[0], 0x00);
  EXPECT_EQ(f[1], 255);
  EXPECT_EQ(f[512], 9);
}

TEST(UsbFraming, ProReplyIsFoundAnywhere) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool found;
  };
  const Case cases[] = {
      {{}, false},
      {{0x7E}, false},
      {{0x7E, 0x03}, true},
      {{0x7E, 0x03, 0x05, 0x00, 0x01, 0x02, 0x09, 0x01, 0x28, 0xE7}, true},
      {{0x00, 0xFF, 0x12, 0x7E, 0x03, 0x05}, true},  // after other bytes
      {{0x03, 0x7E}, false},                         // wrong order
      {{0x7E, 0x00, 0x03}, false},                   // not adjacent
      {{0x7E, 0x7E, 0x03}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_pro_reply(c.bytes), c.found) << c.bytes.size();
}

TEST(UsbStatusJson, StartValueAndSendingForm) {
  UsbStatus start;
  EXPECT_EQ(json::dump_compact(usb_status_json(start)),
            "{\"state\":\"off\",\"message\":\"D\u00e9sactiv\u00e9\",\"port\":null,\"kind\":null,\"fps\":0.0}");
  UsbStatus s;
  s.state = OutputState::Sending;
  s.message = "Enttec Pro \u00b7 univers 3 \u2192 ttyUSB0";
  s.port = "/dev/ttyUSB0";
  s.kind = UsbKind::Pro;
  // As a double this float is about 39.9000015, yet the reply must read 39.9.
  s.fps = 39.9f;
  EXPECT_EQ(json::dump_compact(usb_status_json(s)),
            "{\"state\":\"sending\",\"message\":\"Enttec Pro \u00b7 univers 3 \u2192 ttyUSB0\","
            "\"port\":\"/dev/ttyUSB0\",\"kind\":\"pro\",\"fps\":39.9}");
  // JSON has no number for infinity, so the field must become null.
  s.fps = std::numeric_limits<float>::infinity();
  EXPECT_EQ(usb_status_json(s)["fps"], nullptr);
}
