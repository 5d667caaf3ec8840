// The thin socket layer of the Art-Net output: IPv4 addresses, UDP sockets
// (always close-on-exec) and the interface listing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

// An IPv4 address in host byte order and a UDP port.
struct Ipv4Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  auto operator<=>(const Ipv4Endpoint&) const = default;
};

// Strict dotted decimal: at most 15 characters, exactly four numbers 0 to
// 255, no leading zero on a number of two or three digits, nothing else.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string ipv4_text(std::uint32_t address);
std::string endpoint_text(const Ipv4Endpoint& e);  // "192.168.1.20:6454"

// The system's description of a socket error number.
std::string socket_error_text(int error_number);

class UdpSocket {
 public:
  UdpSocket() = default;
  explicit UdpSocket(int fd) : fd_(fd) {}
  UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UdpSocket& operator=(UdpSocket&& o) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // 0, or the error number of a failed send.
  int send_to(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to) const;
  // Sends `count` datagrams of `size` bytes each, the i-th at data + i *
  // stride, batched into few system calls. Every datagram is attempted;
  // returns 0, or the error number of the last one that failed.
  int send_each(const std::uint8_t* data, std::size_t stride, std::size_t size, std::size_t count,
                const Ipv4Endpoint& to) const;
  // The bound port, or 0.
  std::uint16_t local_port() const;
  // A second handle of the same socket (close-on-exec); invalid on failure.
  UdpSocket duplicate() const;

 private:
  int fd_ = -1;
};

// A UDP socket with SO_BROADCAST (and SO_REUSEADDR when asked) bound to
// `address`:`port`; invalid on any failure (nothing is left open).
UdpSocket open_udp_socket(std::uint32_t address, std::uint16_t port, bool reuse_address,
                          bool non_blocking);

struct ArtNetSocket {
  UdpSocket socket;
  bool on_requested_port = false;
};

// The program's Art-Net socket: 0.0.0.0:`port` with SO_REUSEADDR and
// SO_BROADCAST, blocking; when that fails, the same on a port the system
// picks. Nothing when both fail.
std::optional<ArtNetSocket> open_artnet_socket(std::uint16_t port);

// One usable IPv4 address of a network interface.
struct NetworkInterface {
  std::string name;
  std::string ip;
  std::string netmask;
  std::string broadcast;  // ip with every host bit set
};

// Every IPv4 address of an interface that is up, except loopback
// (127.0.0.0/8) and link-local (169.254.0.0/16) ones, sorted by name (stable).
// Empty when the system cannot list them.
std::vector<NetworkInterface> list_interfaces();

}  // namespace brivane
