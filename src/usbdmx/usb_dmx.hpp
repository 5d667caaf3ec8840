// The "usb-dmx" thread: finds the USB DMX interface, settles its type, sends
// one program universe to it continuously and publishes UsbStatus. It follows
// the USB settings live and survives unplugging.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/stop_signal.hpp"
#include "config/output_settings.hpp"
#include "engine/engine.hpp"
#include "usbdmx/serial_port.hpp"
#include "usbdmx/usb_framing.hpp"
#include "usbdmx/usb_ports.hpp"
#include "usbdmx/usb_status.hpp"

namespace brivane {

using StopFlagPtr = std::shared_ptr<StopSignal>;

inline constexpr std::chrono::milliseconds kProFramePeriod{25};
inline constexpr std::chrono::milliseconds kOpenDmxFramePeriod{23};
inline constexpr std::chrono::microseconds kBreakLength{150};
inline constexpr std::chrono::microseconds kMarkAfterBreak{20};
inline constexpr std::chrono::milliseconds kDetectionWindow{450};

// What the thread talks to: the system's ports, or stand-ins in tests.
struct UsbDevices {
  PortLister& lister;
  PortOpener& opener;
};

// Sends the parameters request on a port opened with the detection settings
// and waits for a DMX USB Pro reply; silence means an Open DMX. Fails only
// when the port cannot be opened or the request not written (error text).
std::optional<std::string> detect_usb_kind(PortOpener& opener, const std::string& name, UsbKind& kind);

// One frame on an open port (Open DMX: break, mark after break, the 513
// bytes, then waiting until they are on the wire).
PortError send_pro_frame(SerialPort& port, const ProFrame& frame);
PortError send_open_dmx_frame(SerialPort& port, const OpenDmxFrame& frame);

// The thread body; runs until *stop is set.
void usb_dmx_loop(StopFlagPtr stop, ArtNetConfigPtr config, UsbStatusPtr status, EnginePtr engine,
                  UsbDevices devices);
void usb_dmx_loop(StopFlagPtr stop, ArtNetConfigPtr config, UsbStatusPtr status, EnginePtr engine);

// Starts the thread "usb-dmx" on the system's ports; nothing when the thread
// cannot be created.
std::optional<std::thread> start_usb_dmx_thread(StopFlagPtr stop, ArtNetConfigPtr config, UsbStatusPtr status,
                                                EnginePtr engine);

}  // namespace brivane
