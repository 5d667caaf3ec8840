/*
 * Wraps the system's IPv4 UDP calls. Addresses are held as 32-bit numbers in host order with the
 * first octet highest, and are converted to and from network order only where a sockaddr is filled
 * or read. UdpSocket owns one descriptor and closes it when destroyed or assigned over; a negative
 * descriptor means no socket. Failures come back as errno values, empty results or invalid
 * sockets.
 */
#include "artnet/net.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brivane {

// Strict parser: four decimal parts from 0 to 255, without spaces, signs or leading zeros. Callers
// trim first where needed.
std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  if (text.size() > 15) return std::nullopt;
  std::uint32_t address = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    // The scan takes up to four digits so that a fourth is seen and refused: "1234" counts 4 and
    // fails.
    std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4) ++pos;
    std::size_t digits = pos - start;
    if (digits == 0 || digits > 3) return std::nullopt;
    // Some parsers read a leading zero as octal, so "010" is refused as ambiguous, while a plain
    // "0" passes.
    if (digits > 1 && text[start] == '0') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = start; i < pos; ++i) value = value * 10 + unsigned(text[i] - '0');
    if (value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

std::string ipv4_text(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::string endpoint_text(const Ipv4Endpoint& e) {
  return ipv4_text(e.address) + ":" + std::to_string(e.port);
}

std::string socket_error_text(int error_number) {
  char buf[256];
  // GNU strerror_r returns the text (possibly not in buf).
  return ::strerror_r(error_number, buf, sizeof buf);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    // The source gives up the descriptor, or its destructor would close it under the new owner.
    o.fd_ = -1;
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

sockaddr_in to_sockaddr(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

}  // namespace

// Returns 0 or the errno of the failure; a call interrupted by a signal is repeated.
int UdpSocket::send_to(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to) const {
  if (fd_ < 0) return EBADF;
  sockaddr_in sa = to_sockaddr(to.address, to.port);
  for (;;) {
    ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa),
                         sizeof sa);
    if (n >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Sends `count` datagrams of `size` bytes, whose starts lie `stride` bytes apart, to one address.
// A failing datagram is skipped and the rest still go out; the result is the last error, or 0 when
// there was none.
int UdpSocket::send_each(const std::uint8_t* data, std::size_t stride, std::size_t size, std::size_t count,
                         const Ipv4Endpoint& to) const {
  if (fd_ < 0) return count ? EBADF : 0;
  constexpr std::size_t kBatch = 64;
  sockaddr_in sa = to_sockaddr(to.address, to.port);
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  int last_error = 0;
  for (std::size_t base = 0; base < count; base += kBatch) {
    // With a count of 150 the batches are 64, 64 and 22.
    std::size_t n = std::min(kBatch, count - base);
    for (std::size_t i = 0; i < n; ++i) {
      iov[i].iov_base = const_cast<std::uint8_t*>(data + (base + i) * stride);
      iov[i].iov_len = size;
      msgs[i] = mmsghdr{};
      msgs[i].msg_hdr.msg_name = &sa;
      msgs[i].msg_hdr.msg_namelen = sizeof sa;
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    // A short count means the next datagram failed; sending again from it
    // reports its error, which is recorded before moving past it.
    std::size_t k = 0;
    // If the third of five datagrams fails, the first call returns 2, the next fails at index 2
    // and records the error, and a third call sends the last two.
    while (k < n) {
      int r = ::sendmmsg(fd_, msgs + k, static_cast<unsigned>(n - k), MSG_NOSIGNAL);
      if (r < 0) {
        if (errno == EINTR) continue;
        last_error = errno;
        ++k;
      } else if (r == 0) {
        // Counted as a failure and stepped over, since retrying without progress could loop
        // forever.
        last_error = EIO;
        ++k;
      } else {
        k += static_cast<std::size_t>(r);
      }
    }
  }
  return last_error;
}

// Tells which port the system chose after a bind to port 0; 0 means there is no socket or the
// query failed.
std::uint16_t UdpSocket::local_port() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

UdpSocket UdpSocket::duplicate() const {
  if (fd_ < 0) return UdpSocket();
  // Both descriptors refer to the same kernel socket, so they share the port and the blocking
  // mode, but each is closed on its own. A failed fcntl gives -1, an invalid socket.
  return UdpSocket(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
}

UdpSocket open_udp_socket(std::uint32_t address, std::uint16_t port, bool reuse_address,
                          bool non_blocking) {
  int type = SOCK_DGRAM | SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0);
  UdpSocket s(::socket(AF_INET, type, 0));
  if (!s.valid()) return s;
  int on = 1;
  if (reuse_address && ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    return UdpSocket();
  // Without SO_BROADCAST the system refuses sends to broadcast addresses.
  if (::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return UdpSocket();
  sockaddr_in sa = to_sockaddr(address, port);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return UdpSocket();
  return s;
}

std::optional<ArtNetSocket> open_artnet_socket(std::uint16_t port) {
  UdpSocket s = open_udp_socket(INADDR_ANY, port, true, false);
  if (s.valid()) return ArtNetSocket{std::move(s), true};
  s = open_udp_socket(INADDR_ANY, 0, true, false);
  // A request for port 0 is met by any port; otherwise this is the fallback, and the flag is
  // false.
  if (s.valid()) return ArtNetSocket{std::move(s), port == 0};
  return std::nullopt;
}

std::vector<NetworkInterface> list_interfaces() {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs gives one entry per address, and an entry's address can be null.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask || !i->ifa_name) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    std::uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    if ((ip >> 24) == 127 || (ip >> 16) == 0xA9FE) continue;
    out.push_back({i->ifa_name, ipv4_text(ip), ipv4_text(mask), ipv4_text(ip | ~mask)});
  }
  ::freeifaddrs(list);
  // Stable, so several addresses of one interface keep the order the system gave.
  std::stable_sort(out.begin(), out.end(),
                   [](const NetworkInterface& a, const NetworkInterface& b) { return a.name < b.name; });
  return out;
}

}  // namespace brivane
