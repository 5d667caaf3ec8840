// Helpers of the Art-Net suites: packet builders and a loopback receiver.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "artnet/artnet_packets.hpp"
#include "artnet/net.hpp"

namespace artnet_test {

using Bytes = std::vector<std::uint8_t>;

// An ArtPollReply of `size` bytes from `ip` (bytes past `size` are cut).
inline Bytes poll_reply(std::size_t size, std::array<std::uint8_t, 4> ip = {10, 0, 0, 5}) {
  // The packet is built at its full 239 bytes first, so the header and address writes stay in
  // range however small `size` is.
  Bytes full(239, 0);
  brivane::artnet::write_header(full, brivane::artnet::kOpPollReply);
  for (int i = 0; i < 4; ++i) full[brivane::artnet::reply::kIp + i] = ip[i];
  // A size above 239 pads with zero bytes instead of cutting.
  full.resize(size);
  return full;
}

// Copies text byte by byte and stops at the end of the text or of the buffer, whichever comes
// first. No terminator is added: "abc" at 26 in a 28-byte buffer writes only "ab".
inline void put_text(Bytes& b, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && at + i < b.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}

inline bool in_private_network() { return brivane::list_interfaces().empty(); }

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body, before
// the first send.
#define REQUIRE_PRIVATE_NETWORK()                                                               \
  do {                                                                                          \
    if (!artnet_test::in_private_network())                                                     \
      GTEST_SKIP() << "broadcasts would leave the machine: run inside scripts/in-netns.sh";    \
  } while (0)

// A UDP socket on 127.0.0.1 with a port of the system's choice.
class Receiver {
 public:
  Receiver() : socket_(brivane::open_udp_socket(0x7F000001u, 0, false, false)) {
    // 8 << 20 is 8388608 bytes, room for a burst that arrives before the test reads. The result is
    // not checked, as the system may grant less.
    int size = 8 << 20;
    ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  std::uint16_t port() const { return socket_.local_port(); }
  const brivane::UdpSocket& socket() const { return socket_; }

  // The next datagram within `timeout`, or nothing.
  std::optional<Bytes> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000),
                            std::uint16_t* from_port = nullptr) {
    pollfd p{socket_.fd(), POLLIN, 0};
    // A timeout gives 0 and an error -1; both count as no datagram.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    // A datagram longer than 2048 bytes is cut to that length, and an empty one gives an empty
    // vector, not nullopt.
    Bytes buf(2048);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(socket_.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    if (from_port) *from_port = ntohs(from.sin_port);
    return buf;
  }

  // Every datagram until none comes for `quiet`.
  std::vector<Bytes> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
    // The wait restarts with each datagram, so a sender that never pauses for `quiet` keeps this
    // loop running.
    std::vector<Bytes> out;
    while (auto d = next(quiet)) out.push_back(std::move(*d));
    return out;
  }

 private:
  brivane::UdpSocket socket_;
};

}  // namespace artnet_test
