// The real termios port on the slave side of a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "usbdmx/serial_port.hpp"

using namespace brivane;
using namespace std::chrono_literals;

namespace {

// Owns the master end of a pseudo-terminal; name is the path of the slave end, which the tests
// open as if it were a serial device. The slave can't be opened before grantpt and unlockpt have
// run.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    char buf[128];
    EXPECT_EQ(::ptsname_r(master, buf, sizeof buf), 0);
    name = buf;
  }
  ~Pty() { close_master(); }
  void close_master() {
    if (master >= 0) ::close(master);
    // Marks the descriptor as closed, so the destructor doesn't close the same number again after
    // a test has closed it early.
    master = -1;
  }
  // Collects until it has the wanted count or 2 s have passed, then returns what came, so missing
  // bytes show up as a failed comparison, not a hang. The short poll keeps a blocking read from
  // outlasting the deadline.
  std::vector<std::uint8_t> read_master(std::size_t want) {
    std::vector<std::uint8_t> got;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      std::uint8_t b[1024];
      ssize_t n = ::read(master, b, sizeof b);
      if (n > 0) got.insert(got.end(), b, b + n);
    }
    return got;
  }
  int master = -1;
  std::string name;
};

// The descriptor this process holds on `path`, or -1.
int fd_of(const std::string& path) {
  // On Linux each entry here is a link from a descriptor number to its open file. An entry may
  // vanish during the walk, so a failed link read is skipped instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target == path) return std::stoi(e.path().filename().string());
  }
  return -1;
}

}  // namespace

TEST(TermiosPort, RawEightBitsTwoStopBitsAndCloseOnExec) {
  Pty pty;
  std::string err;
  auto port = TermiosPortOpener().open(pty.name, kOpenDmxSettings, err);
  ASSERT_TRUE(port) << err;
  int fd = fd_of(pty.name);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  // ICANON would hold bytes back until a line ends, ECHO would send them back, and ISIG could turn
  // 0x03, a byte used in the frames, into a signal.
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_oflag & OPOST);
  // IXON would swallow 0x11 and 0x13, ICRNL would turn 0x0D into 0x0A, and ISTRIP would cut 0xE7
  // to 0x67.
  EXPECT_FALSE(t.c_iflag & (IXON | ICRNL | ISTRIP));
  port.reset();
  EXPECT_EQ(fd_of(pty.name), -1) << "closed with the port";

  auto pro = TermiosPortOpener().open(pty.name, kProSettings, err);
  ASSERT_TRUE(pro) << err;
  ASSERT_EQ(::tcgetattr(fd_of(pty.name), &t), 0);
  // The first open set two stop bits on this same terminal; these settings must leave only one.
  EXPECT_FALSE(t.c_cflag & CSTOPB);
}

TEST(TermiosPort, BytesPassUnchangedBothWays) {
  Pty pty;
  std::string err;
  auto port = TermiosPortOpener().open(pty.name, kProSettings, err);
  ASSERT_TRUE(port) << err;
  std::vector<std::uint8_t> all(600);
  // The value wraps at 256, so 600 bytes cover every byte value at least twice.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);  // CR, LF, XON, XOFF among them
  // These calls return nothing on success and the error text on failure.
  EXPECT_FALSE(port->write_all(all));
  EXPECT_FALSE(port->drain());
  EXPECT_FALSE(port->set_break());
  EXPECT_FALSE(port->clear_break());
  EXPECT_EQ(pty.read_master(all.size()), all);

  const std::uint8_t back[] = {0x7E, 0x03, 0x0D, 0x0A, 0x11, 0x13, 0x00, 0xE7};
  ASSERT_EQ(::write(pty.master, back, sizeof back), static_cast<ssize_t>(sizeof back));
  std::vector<std::uint8_t> got;
  std::uint8_t buf[64];
  // A reply may arrive in pieces, and a read of 0 bytes only means a time-out, so up to 20 reads
  // of 40 ms are allowed.
  for (int i = 0; i < 20 && got.size() < sizeof back; ++i) {
    long n = port->read(buf, 40ms, err);
    ASSERT_GE(n, 0) << err;
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, std::vector<std::uint8_t>(std::begin(back), std::end(back)));

  // Silence: the read waits for its time-out and returns nothing.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(port->read(buf, 40ms, err), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 35ms);
}

TEST(TermiosPort, UnpluggedDeviceFailsAtOnceWithTheSystemText) {
  Pty pty;
  std::string err;
  auto port = TermiosPortOpener().open(pty.name, kOpenDmxSettings, err);
  ASSERT_TRUE(port) << err;
  const std::string name = pty.name;
  // Closing the master end plays the part of pulling the plug while the port is still open.
  pty.close_master();
  std::uint8_t buf[64];
  // A lost device must give -1, since 0 already stands for silence.
  EXPECT_EQ(port->read(buf, 40ms, err), -1);
  EXPECT_FALSE(err.empty());
  const std::uint8_t frame[513] = {};
  auto w = port->write_all(frame);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->empty());
  std::string open_err;
  EXPECT_FALSE(TermiosPortOpener().open(name, kOpenDmxSettings, open_err));
  EXPECT_FALSE(open_err.empty());
}

TEST(TermiosPort, NotATerminal) {
  std::string err;
  // /dev/null can be opened but has no terminal settings, so the failure comes after the open; the
  // missing path below fails at the open itself.
  EXPECT_FALSE(TermiosPortOpener().open("/dev/null", kProSettings, err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(TermiosPortOpener().open("/nonexistent/ttyUSB0", kProSettings, err));
  // err still held the text of the earlier failure, so this also shows that it is replaced.
  EXPECT_EQ(err, "No such file or directory");
}
