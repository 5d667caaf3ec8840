/*
 * Checks how a raw list of serial ports becomes the list offered for choice: filtering, labels,
 * the likely mark, order and the JSON reply. FixedLister hands over made-up ports, so these
 * results don't depend on the machine; only the last test asks the real system. list_usb_ports
 * gives the entries themselves, while usb_ports gives an Outcome whose body is JSON text.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "json/json.hpp"
#include "usbdmx/usb_ports.hpp"

using namespace brivane;

namespace {

// Returns a copy of the same answer on every call, so one lister can serve several calls in a
// test. A nullopt means the listing itself failed, which differs from a vector with no ports.
class FixedLister : public PortLister {
 public:
  explicit FixedLister(std::optional<std::vector<SerialPortInfo>> ports) : ports_(std::move(ports)) {}
  std::optional<std::vector<SerialPortInfo>> list() override { return ports_; }

 private:
  std::optional<std::vector<SerialPortInfo>> ports_;
};

// Builds a port with its USB flag set. The values go in by position, and maker, product and serial
// share one type, so swapping them would still compile.
SerialPortInfo usb(std::string name, std::uint16_t vid, std::uint16_t pid, std::optional<std::string> maker,
                   std::optional<std::string> product, std::optional<std::string> serial = std::nullopt) {
  return {std::move(name), true, vid, pid, std::move(maker), std::move(product), std::move(serial)};
}

}  // namespace

TEST(UsbPorts, LabelAndLikelyRules) {
  struct Case {
    const char* what;
    SerialPortInfo port;
    std::string label;
    bool likely;
  };
  // Vendor 0x0403 is likely whatever its texts say; any other vendor needs "dmx", in any case, in
  // a text. Texts are trimmed and blank ones count as missing; with none left, the ids are written
  // as four hex digits each, so 0x0abc gives "0abc". Maker "xd" and product "mx" guard the
  // joining: run together without the space they would read "xdmx" and match.
  const Case cases[] = {
      {"FTDI vendor, plain texts", usb("/dev/ttyUSB0", 0x0403, 0x6001, "FTDI", "FT232R USB UART"),
       "FTDI FT232R USB UART", true},
      {"vendor 0403 whatever the texts", usb("/dev/ttyUSB1", 0x0403, 0x6015, "Acme", "Modem"), "Acme Modem", true},
      {"DMX in product, any case", usb("/dev/ttyACM0", 0x16c0, 0x05dc, "Maker", "Usb-DmX interface"),
       "Maker Usb-DmX interface", true},
      {"dmx in the maker text", usb("/dev/ttyACM1", 0x1234, 0x0001, "Acme dmx", "Node"), "Acme dmx Node", true},
      {"no dmx across the joining space", usb("/dev/ttyACM4", 0x1234, 0x0001, "xd", "mx"), "xd mx", false},
      {"other vendor, no dmx", usb("/dev/ttyACM2", 0x2341, 0x0043, "Arduino", "Uno"), "Arduino Uno", false},
      {"no maker", usb("/dev/ttyACM3", 0x2341, 0x0043, std::nullopt, "  Uno  "), "Uno", false},
      {"no texts: ids, lower-case, padded", usb("/dev/ttyUSB2", 0x0403, 0x6001, std::nullopt, std::nullopt),
       "USB 0403:6001", true},
      {"no texts, letters", usb("/dev/ttyUSB3", 0x0abc, 0x00ef, "", " "), "USB 0abc:00ef", false},
      {"serial appended", usb("/dev/ttyUSB4", 0x0403, 0x6001, std::nullopt, std::nullopt, "A1"),
       "USB 0403:6001 \u00b7 n\u00b0 A1", true},
      {"serial after texts", usb("/dev/ttyUSB5", 0x1111, 0x2222, "Enttec", "DMX USB PRO", "EN123"),
       "Enttec DMX USB PRO \u00b7 n\u00b0 EN123", true},
  };
  for (const auto& c : cases) {
    // Each port is listed alone, so order plays no part here. The size must be checked before
    // out[0] is read.
    auto out = usb_ports_from({c.port});
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].name, c.port.name) << c.what;
    EXPECT_EQ(out[0].label, c.label) << c.what;
    EXPECT_EQ(out[0].likely, c.likely) << c.what;
  }
}

TEST(UsbPorts, SkipsNonUsbAndDotNamesAndPutsLikelyFirstStably) {
  SerialPortInfo native{"/dev/ttyS0", false, 0, 0, std::nullopt, std::nullopt, std::nullopt};
  // Six ports go in and four come out. The "/dev/tty." entry has a likely vendor and product text,
  // so only its name can exclude it. ttyACM0 is given first but drops to third place, behind both
  // likely ports, and each group keeps its given order.
  FixedLister lister(std::vector<SerialPortInfo>{
      usb("/dev/ttyACM0", 0x1519, 0x0443, "Sierra", "Modem"),      // not likely, first in system order
      native,                                                      // no USB identity: never listed
      usb("/dev/tty.usbserial", 0x0403, 0x6001, "FTDI", "DMX"),    // "/dev/tty." names: never listed
      usb("/dev/ttyUSB0", 0x0403, 0x6001, "FTDI", "FT232R"),       // likely
      usb("/dev/ttyACM1", 0x2341, 0x0043, "Arduino", "Uno"),       // not likely
      usb("/dev/ttyUSB1", 0x16c0, 0x05dc, "Anyma", "uDMX"),        // likely
  });
  auto out = list_usb_ports(lister);
  std::vector<std::string> names;
  for (const auto& p : out) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1"}));
}

TEST(UsbPorts, CommandReplyIsTheJsonList) {
  FixedLister lister(std::vector<SerialPortInfo>{
      usb("/dev/ttyACM0", 0x2341, 0x0043, "Arduino", "Uno"),
      usb("/dev/ttyUSB0", 0x0403, 0x6001, std::nullopt, std::nullopt, "A1"),
  });
  // The likely port is given second, so this also shows that the JSON reply keeps the likely-first
  // order.
  Outcome r = usb_ports(lister);
  EXPECT_EQ(r.ok, true);
  EXPECT_EQ(r.body,
            "[{\"name\":\"/dev/ttyUSB0\",\"label\":\"USB 0403:6001 \u00b7 n\u00b0 A1\",\"likely\":true},"
            "{\"name\":\"/dev/ttyACM0\",\"label\":\"Arduino Uno\",\"likely\":false}]");
}

// Descriptor strings are the device's own bytes: a cheap clone's Latin-1
// maker, a truncated UTF-8 product and a serial with stray bytes still give a
// reply that parses, with U+FFFD in their place.
TEST(UsbPorts, DescriptorBytesThatAreNotUtf8StillGiveValidJson) {
  // The serial literal is split in two because a hex escape takes in every hex digit that follows:
  // "\x801" would be read as one escape.
  FixedLister lister(std::vector<SerialPortInfo>{
      usb("/dev/ttyUSB0", 0x0403, 0x6001, "Soci\xE9t\xE9", "DMX \xE2\x82", "A\xFF\x80" "1"),
      usb("/dev/ttyUSB\xC3", 0x0403, 0x6001, "FTDI", "DMX"),  // a name that is no text cannot be chosen
  });
  Outcome r = usb_ports(lister);
  ASSERT_EQ(r.ok, true);
  ASSERT_TRUE(json::is_valid_utf8(r.body)) << r.body;
  auto parsed = json::parse(r.body);
  ASSERT_TRUE(parsed) << r.body;
  // Only one entry remains: a name with replaced bytes would no longer match the device, so the
  // second port is dropped rather than repaired.
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0]["name"], "/dev/ttyUSB0");
  // Each bad byte gets its own U+FFFD: the lone 0xE9 gives one, the cut-off pair 0xE2 0x82 gives
  // two.
  EXPECT_EQ((*parsed)[0]["label"], "Soci\uFFFDt\uFFFD DMX \uFFFD\uFFFD \u00b7 n\u00b0 A\uFFFD\uFFFD1");
  EXPECT_EQ((*parsed)[0]["likely"], true);
}

TEST(UsbPorts, ListingFailureGivesAnEmptyList) {
  FixedLister lister(std::nullopt);
  // A failed listing looks the same to the caller as a machine with no ports.
  EXPECT_TRUE(list_usb_ports(lister).empty());
  EXPECT_EQ(usb_ports(lister).body, "[]");
}

TEST(UsbPorts, SystemListingNeverFails) {
  // This call reads the machine's real ports, so only the shape of the reply can be checked, not
  // its content.
  Outcome r = usb_ports();
  EXPECT_EQ(r.ok, true);
  auto parsed = json::parse(r.body);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->is_array());
}
