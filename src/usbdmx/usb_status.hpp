// The published state of the USB DMX output; written only by "usb-dmx".
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/output_settings.hpp"
#include "json/json.hpp"

namespace brivane {

struct UsbStatus {
  std::string message = "D\u00e9sactiv\u00e9";
  std::optional<std::string> port;  // the serial port in use
  float fps = 0.0f;                 // frames actually sent per second
  OutputState state = OutputState::Off;
  std::optional<UsbKind> kind;  // only OpenDmx or Pro once settled
  bool operator==(const UsbStatus&) const = default;
};

struct SharedUsbStatus {
  std::mutex mutex;
  UsbStatus status;  // start value: off, "Désactivé", no port, no kind, fps 0
};
using UsbStatusPtr = std::shared_ptr<SharedUsbStatus>;

inline UsbStatusPtr make_usb_status() { return std::make_shared<SharedUsbStatus>(); }

// {"state", "message", "port", "kind", "fps"} in this order; absent port and
// kind as null, a non-finite fps as null.
json::OrderedJson usb_status_json(const UsbStatus& status);

}  // namespace brivane
