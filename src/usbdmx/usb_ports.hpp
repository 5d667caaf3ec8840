// The USB serial ports the output dialog offers, and the listing the
// "usb-dmx" thread chooses its port from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "base/outcome.hpp"

namespace brivane {

// One serial port as the system reports it.
struct SerialPortInfo {
  std::string name;
  bool usb = false;  // false: another bus, or of no known type
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial;
};

// Where the serial ports come from; tests give a stand-in.
class PortLister {
 public:
  virtual ~PortLister() = default;
  // The system's ports in its order, or nothing when they cannot be listed.
  virtual std::optional<std::vector<SerialPortInfo>> list() = 0;
};

// The system's ports through libserialport. Stateless: safe from any thread.
class SystemPortLister final : public PortLister {
 public:
  std::optional<std::vector<SerialPortInfo>> list() override;
};

PortLister& system_port_lister();

struct UsbPort {
  std::string name;
  std::string label;
  bool likely = false;
};

// USB ports only (never "/dev/tty." names), labelled, likely ones first.
std::vector<UsbPort> usb_ports_from(const std::vector<SerialPortInfo>& ports);
std::vector<UsbPort> list_usb_ports(PortLister& lister);
std::vector<UsbPort> list_usb_ports();

// The command: the listing as a JSON array; never fails.
Outcome usb_ports(PortLister& lister);
Outcome usb_ports();

}  // namespace brivane

namespace brivane::json {
template <>
struct RecordFields<UsbPort> {
  static constexpr auto fields = std::make_tuple(req("name", &UsbPort::name), req("label", &UsbPort::label),
                                                 req("likely", &UsbPort::likely));
};
}  // namespace brivane::json
