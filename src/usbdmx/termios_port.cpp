// The real serial port. termios2 is needed for 250000 baud (BOTHER); its
// kernel header clashes with <termios.h>, so this file uses ioctls only:
// TCSBRK with a non-zero argument is what tcdrain does, TCFLSH what tcflush
// does.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "usbdmx/serial_port.hpp"

namespace brivane {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string system_text(int err) { return std::strerror(err); }

// Waits for `events` on fd until the deadline; 0 when ready, else an errno.
int wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return ETIMEDOUT;
    if (p.revents & events) return 0;
    if (p.revents & POLLNVAL) return EBADF;
    // Hung up or failed with nothing to read or room to write: the device
    // is gone.
    return EIO;
  }
}

class TermiosPort final : public SerialPort {
 public:
  TermiosPort(int fd, milliseconds timeout) : fd_(fd), timeout_(timeout) {}
  ~TermiosPort() override { ::close(fd_); }
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  PortError discard_buffers() override {
    if (::ioctl(fd_, TCFLSH, TCIOFLUSH) != 0) return system_text(errno);
    return std::nullopt;
  }

  long read(std::span<std::uint8_t> buf, milliseconds timeout, std::string& error) override {
    int w = wait_for(fd_, POLLIN, Clock::now() + timeout);
    if (w == ETIMEDOUT) return 0;
    if (w != 0) {
      error = system_text(w);
      return -1;
    }
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n >= 0) {
        if (n == 0 && !buf.empty()) {
          // Ready yet nothing to read: the other end is gone.
          error = system_text(EIO);
          return -1;
        }
        return static_cast<long>(n);
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      error = system_text(errno);
      return -1;
    }
  }

  PortError write_all(std::span<const std::uint8_t> bytes) override {
    const auto deadline = Clock::now() + timeout_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return system_text(errno);
      int w = wait_for(fd_, POLLOUT, deadline);
      if (w != 0) return system_text(w);
    }
    return std::nullopt;
  }

  PortError drain() override {
    while (::ioctl(fd_, TCSBRK, 1) != 0) {
      if (errno != EINTR) return system_text(errno);
    }
    return std::nullopt;
  }

  PortError set_break() override {
    if (::ioctl(fd_, TIOCSBRK) != 0) return system_text(errno);
    return std::nullopt;
  }

  PortError clear_break() override {
    if (::ioctl(fd_, TIOCCBRK) != 0) return system_text(errno);
    return std::nullopt;
  }

 private:
  int fd_;
  milliseconds timeout_;
};

}  // namespace

std::unique_ptr<SerialPort> TermiosPortOpener::open(const std::string& name, const SerialSettings& settings,
                                                    std::string& error) {
  // Non-blocking so that opening never waits for a carrier and reads and
  // writes are bounded by poll.
  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = system_text(errno);
    return nullptr;
  }
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    error = system_text(errno);
    ::close(fd);
    return nullptr;
  }
  // Raw bytes both ways; the modem lines (DTR among them) stay as they are.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                      IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD |
                                      (CBAUD << IBSHIFT));
  tcflag_t size = CS8;
  switch (settings.data_bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    default: size = CS8; break;
  }
  t.c_cflag |= size | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_ispeed = settings.baud;
  t.c_ospeed = settings.baud;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    error = system_text(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TermiosPort>(fd, settings.timeout);
}

PortOpener& system_port_opener() {
  static TermiosPortOpener opener;
  return opener;
}

OpenedPort open_dmx_port(PortOpener& opener, const std::string& name, UsbKind kind, std::uint32_t baud) {
  SerialSettings s = kind == UsbKind::OpenDmx ? kOpenDmxSettings : kProSettings;
  s.baud = baud;
  OpenedPort out;
  out.port = opener.open(name, s, out.error);
  return out;
}

}  // namespace brivane
