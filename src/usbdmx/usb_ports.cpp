/*
 * Turns the system's serial ports into the list shown to the user and used by the sending thread.
 * A lister gives raw port records; usb_ports_from drops what is not usable, builds a label for
 * each port and moves the likely DMX interfaces to the front. The overloads without a lister use
 * the one shared system lister.
 */
#include "usbdmx/usb_ports.hpp"

#include <algorithm>
#include <cstdio>

#include <libserialport.h>

#include "json/json.hpp"

namespace brivane {

namespace {

std::optional<std::string> text_or_none(const char* s) {
  if (s == nullptr) return std::nullopt;
  return std::string(s);
}

std::string trimmed(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through as they are.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::optional<std::vector<SerialPortInfo>> SystemPortLister::list() {
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK) return std::nullopt;
  std::vector<SerialPortInfo> out;
  for (sp_port** p = ports; *p != nullptr; ++p) {
    SerialPortInfo info;
    const char* name = sp_get_port_name(*p);
    // A port without a name could not be opened later, so it is left out.
    if (name == nullptr) continue;
    info.name = name;
    info.usb = sp_get_port_transport(*p) == SP_TRANSPORT_USB;
    if (info.usb) {
      int vid = 0, pid = 0;
      // When the ids cannot be read both stay 0, and the port is still listed.
      if (sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
        info.vendor_id = static_cast<std::uint16_t>(vid);
        info.product_id = static_cast<std::uint16_t>(pid);
      }
      info.manufacturer = text_or_none(sp_get_port_usb_manufacturer(*p));
      info.product = text_or_none(sp_get_port_usb_product(*p));
      info.serial = text_or_none(sp_get_port_usb_serial(*p));
    }
    out.push_back(std::move(info));
  }
  // The names and descriptors belong to this list, which is why they were copied into strings
  // before it is freed.
  sp_free_port_list(ports);
  return out;
}

PortLister& system_port_lister() {
  static SystemPortLister lister;
  return lister;
}

std::vector<UsbPort> usb_ports_from(const std::vector<SerialPortInfo>& ports) {
  std::vector<UsbPort> out;
  for (const auto& p : ports) {
    if (p.name.starts_with("/dev/tty.")) continue;
    if (!p.usb) continue;
    // A name that is not text could be neither shown nor stored in artnet.json.
    if (!json::is_valid_utf8(p.name)) continue;
    // Descriptor strings are whatever the device says: made valid UTF-8 as
    // the Art-Net node names are, so one device cannot break the reply.
    const auto text = [](const std::optional<std::string>& s) { return json::to_valid_utf8(s.value_or("")); };
    const std::string joined = text(p.manufacturer) + " " + text(p.product);
    // Either sign is enough: the vendor id, or "dmx" in any letter case in the manufacturer or
    // product text.
    const bool likely = p.vendor_id == 0x0403 || ascii_lower(joined).find("dmx") != std::string::npos;
    std::string label = trimmed(joined);
    // With neither text the joined string is a lone space, which trims to nothing; the label then
    // shows the ids, as in "USB 1a2b:0042".
    if (label.empty()) {
      char ids[32];
      std::snprintf(ids, sizeof ids, "USB %04x:%04x", unsigned{p.vendor_id}, unsigned{p.product_id});
      label = ids;
    }
    if (p.serial) label += " \u00b7 n\u00b0 " + text(p.serial);
    out.push_back({p.name, std::move(label), likely});
  }
  // The stable form keeps the system's order within both groups, so the automatic choice of port
  // does not jump between equal candidates.
  std::stable_partition(out.begin(), out.end(), [](const UsbPort& p) { return p.likely; });
  return out;
}

std::vector<UsbPort> list_usb_ports(PortLister& lister) {
  auto ports = lister.list();
  if (!ports) return {};
  return usb_ports_from(*ports);
}

std::vector<UsbPort> list_usb_ports() { return list_usb_ports(system_port_lister()); }

Outcome usb_ports(PortLister& lister) {
  return Outcome::value(json::dump_compact(json::write_value(list_usb_ports(lister))));
}

Outcome usb_ports() { return usb_ports(system_port_lister()); }

}  // namespace brivane
