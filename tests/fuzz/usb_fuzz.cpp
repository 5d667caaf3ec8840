// What USB devices say: the descriptor strings of the ports listed by
// usb_ports, and the bytes a DMX USB Pro answers with; plus the frames sent
// from any universe. The usb_ports reply is valid JSON whatever the device
// calls itself.
#include <algorithm>
#include <array>
#include <vector>

#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "usbdmx/usb_framing.hpp"
#include "usbdmx/usb_ports.hpp"

using namespace brivane;

namespace {

class GivenPorts final : public PortLister {
 public:
  explicit GivenPorts(std::vector<SerialPortInfo> ports) : ports_(std::move(ports)) {}
  std::optional<std::vector<SerialPortInfo>> list() override { return ports_; }

 private:
  std::vector<SerialPortInfo> ports_;
};

}  // namespace

// Input: a byte of port count, then per port a byte of flags (bit 0 USB,
// bits 1-3 manufacturer, product and serial present), vendor and product ids
// (16 bits each) and the name and three texts, each ended by a 0x01 byte;
// the rest is what came back from a device (and the universe sent).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::vector<SerialPortInfo> ports(in.byte() % 8);
  for (auto& p : ports) {
    const std::uint8_t flags = in.byte();
    p.usb = flags & 1;
    p.vendor_id = in.u16();
    p.product_id = in.u16();
    p.name = std::string(in.until('\x01'));
    const std::string maker(in.until('\x01')), product(in.until('\x01')), serial(in.until('\x01'));
    if (flags & 2) p.manufacturer = maker;
    if (flags & 4) p.product = product;
    if (flags & 8) p.serial = serial;
  }
  GivenPorts lister(ports);
  const Outcome reply = usb_ports(lister);
  FUZZ_CHECK(reply.ok);
  FUZZ_CHECK(json::is_valid_utf8(reply.body));
  auto listed = json::parse(reply.body);
  FUZZ_CHECK(listed && listed->is_array() && listed->size() <= ports.size());
  bool likely_part = true;
  for (const auto& p : *listed) {
    FUZZ_CHECK(!p["name"].get<std::string>().starts_with("/dev/tty."));
    const bool likely = p["likely"].get<bool>();
    FUZZ_CHECK(likely_part || !likely);  // likely ports first
    likely_part = likely;
  }

  const std::string_view received = in.rest();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(received.data()), received.size());
  bool pair = false;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    pair = pair || (bytes[i] == pro::kStart && bytes[i + 1] == pro::kLabelGetParameters);
  FUZZ_CHECK(holds_pro_reply(bytes) == pair);

  Universe slots{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), slots.size()), slots.begin());
  ProFrame pro_frame;
  build_pro_frame(slots, pro_frame);
  FUZZ_CHECK(pro_frame.front() == pro::kStart && pro_frame.back() == pro::kEnd);
  FUZZ_CHECK(std::equal(slots.begin(), slots.end(), pro_frame.begin() + pro::kDataOffset + 1));
  OpenDmxFrame open_frame;
  build_open_dmx_frame(slots, open_frame);
  FUZZ_CHECK(open_frame[0] == kDmxStartCode && std::equal(slots.begin(), slots.end(), open_frame.begin() + 1));
  return 0;
}
