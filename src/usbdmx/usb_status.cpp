/*
 * Builds the JSON form of a status field by field, in the order clients see; it takes no lock on
 * shared status.
 */
#include "usbdmx/usb_status.hpp"

#include "json/record.hpp"

namespace brivane {

json::OrderedJson usb_status_json(const UsbStatus& s) {
  json::OrderedJson o = json::OrderedJson::object();
  o["state"] = json::write_value(s.state);
  o["message"] = json::write_value(s.message);
  o["port"] = json::write_value(s.port);
  o["kind"] = json::write_value(s.kind);
  o["fps"] = json::write_value(s.fps);
  return o;
}

}  // namespace brivane
