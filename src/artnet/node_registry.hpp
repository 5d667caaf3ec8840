// Art-Net discovery state: the poll-reply parser and the registry of the
// nodes that answered, fed with datagram bytes and a clock. The registry
// also holds the program's Art-Net socket, from which frames and polls go.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "artnet/net.hpp"
#include "engine/engine.hpp"
#include "json/record.hpp"

namespace brivane {

// One node of a report.
struct ArtNode {
  std::string ip;
  std::string short_name;
  std::string long_name;
  std::vector<std::uint16_t> outputs;
};

// What an ArtPollReply tells. Names are valid UTF-8, trimmed.
struct PollReply {
  std::string ip;
  std::string short_name;
  std::string long_name;
  std::vector<std::uint16_t> outputs;  // output port-addresses, at most 4
};

// Nothing unless the datagram is an ArtPollReply of at least 14 bytes. Every
// field is read only when the datagram reaches it.
std::optional<PollReply> parse_poll_reply(std::span<const std::uint8_t> datagram);

class NodeRegistry {
 public:
  // A reply is fresh for 15 s; the map holds at most kMaxNodes addresses, so
  // replies forged from many addresses cannot grow it without bound.
  static constexpr std::chrono::seconds kFresh{15};
  static constexpr std::size_t kMaxNodes = 1024;

  NodeRegistry(UdpSocket socket, bool bound) : socket_(std::move(socket)), bound_(bound) {}

  const UdpSocket& socket() const { return socket_; }
  bool bound() const { return bound_; }  // true when the socket holds port 6454

  // Registers an ArtPollReply (anything else is dropped). A reply from an
  // ignored address is dropped; a known address is replaced whole. A new
  // address first clears the stale entries and, when the map is still full,
  // takes the place of the entry heard from longest ago. True when the reply
  // was registered.
  bool receive(std::span<const std::uint8_t> datagram, MonoTime now);

  // The nodes heard less than 15 s before `now` (a later instant counts as
  // fresh), sorted by ip text byte by byte.
  std::vector<ArtNode> discovered_nodes(MonoTime now) const;

  // Replaces the addresses whose replies are dropped (the machine's own).
  void set_ignored(std::vector<std::string> addresses);

  std::size_t size() const;

 private:
  struct Entry {
    std::string short_name;
    std::string long_name;
    std::vector<std::uint16_t> outputs;
    MonoTime last_seen;
  };
  static bool fresh(MonoTime last_seen, MonoTime now) { return now - last_seen < kFresh; }

  UdpSocket socket_;
  bool bound_;
  mutable std::mutex nodes_mutex_;
  std::map<std::string, Entry> nodes_;  // std::string order: bytes as unsigned
  mutable std::mutex ignored_mutex_;
  std::vector<std::string> ignored_;
};

}  // namespace brivane

namespace brivane::json {
template <>
struct RecordFields<ArtNode> {
  static constexpr auto fields =
      std::make_tuple(req("ip", &ArtNode::ip), req("shortName", &ArtNode::short_name),
                      req("longName", &ArtNode::long_name), req("outputs", &ArtNode::outputs));
};
template <>
struct RecordFields<NetworkInterface> {
  static constexpr auto fields =
      std::make_tuple(req("name", &NetworkInterface::name), req("ip", &NetworkInterface::ip),
                      req("netmask", &NetworkInterface::netmask),
                      req("broadcast", &NetworkInterface::broadcast));
};
}  // namespace brivane::json
