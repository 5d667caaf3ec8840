// A serial port as the USB DMX output uses it. The real one drives a tty
// through termios (an FTDI chip or a pseudo-terminal alike); tests give
// stand-ins.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "config/output_settings.hpp"

namespace brivane {

struct SerialSettings {
  std::uint32_t baud = 115200;
  std::uint8_t data_bits = 8;  // no parity, no flow control
  std::uint8_t stop_bits = 1;
  std::chrono::milliseconds timeout{500};  // for reads and writes
};

inline constexpr SerialSettings kDetectionSettings{115200, 8, 1, std::chrono::milliseconds(40)};
inline constexpr SerialSettings kProSettings{115200, 8, 1, std::chrono::milliseconds(500)};
inline constexpr SerialSettings kOpenDmxSettings{250000, 8, 2, std::chrono::milliseconds(500)};

// The system's error text of a failed operation; nothing on success.
using PortError = std::optional<std::string>;

// An open port; closed when destroyed.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Throws away what waits in the input and output buffers.
  virtual PortError discard_buffers() = 0;
  // Up to buf.size() bytes, waiting at most `timeout` for the first. Returns
  // the count (0 on time-out), or -1 with `error` set.
  virtual long read(std::span<std::uint8_t> buf, std::chrono::milliseconds timeout, std::string& error) = 0;
  // All of the bytes, within the port's time-out.
  virtual PortError write_all(std::span<const std::uint8_t> bytes) = 0;
  // Waits until every written byte has left (never discards them).
  virtual PortError drain() = 0;
  virtual PortError set_break() = 0;
  virtual PortError clear_break() = 0;
};

class PortOpener {
 public:
  virtual ~PortOpener() = default;
  // The open port, or nothing with `error` set to the system's text.
  virtual std::unique_ptr<SerialPort> open(const std::string& name, const SerialSettings& settings,
                                           std::string& error) = 0;
};

// Ports through termios2 (any baud rate, 250000 included).
class TermiosPortOpener final : public PortOpener {
 public:
  std::unique_ptr<SerialPort> open(const std::string& name, const SerialSettings& settings,
                                   std::string& error) override;
};

PortOpener& system_port_opener();

struct OpenedPort {
  std::unique_ptr<SerialPort> port;  // null on failure
  std::string error;
};

// Opens `name` with the output settings of the settled type (two stop bits
// for the Open DMX, one for the DMX USB Pro) at `baud`.
OpenedPort open_dmx_port(PortOpener& opener, const std::string& name, UsbKind kind, std::uint32_t baud);

}  // namespace brivane
