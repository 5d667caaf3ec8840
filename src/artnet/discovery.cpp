/*
 * Sends ArtPoll rounds and passes what comes back to the NodeRegistry. A round leaves from the
 * registry's own socket and from one short-lived socket per interface; artnet_rx_loop reads the
 * first, collect_poll_replies the others, and both end in the registry's receive. Both threads
 * hold the registry weakly, and take a strong reference only while they handle a wake-up or a
 * datagram. The commands answer from what the registry knows at that moment, without waiting for
 * replies to the round just sent.
 */
#include "artnet/discovery.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "artnet/artnet_packets.hpp"
#include "base/text_trim.hpp"
#include "json/json.hpp"

namespace brivane {

using namespace std::chrono;

namespace {

// A longer datagram is cut to this size by recv; an ArtDmx of 530 bytes fits whole.
constexpr std::size_t kReceiveBuffer = 1500;
constexpr auto kPollPause = milliseconds(50);
constexpr auto kListenWake = milliseconds(200);

std::string nodes_reply(const std::shared_ptr<NodeRegistry>& registry) {
  if (!registry) return "[]";
  return json::dump_compact(json::write_value(registry->discovered_nodes(MonoClock::now())));
}

}  // namespace

std::vector<Ipv4Endpoint> unicast_poll_targets(const std::vector<NodeConfig>& nodes) {
  std::vector<Ipv4Endpoint> out;
  for (const NodeConfig& n : nodes) {
    if (n.mode != NodeMode::Unicast) continue;
    // Text that is not an address, such as a host name, is skipped silently and gets no unicast
    // poll.
    if (auto ip = parse_ipv4(trim_unicode_space(n.ip))) out.push_back({*ip, n.port});
  }
  return out;
}

std::vector<Ipv4Endpoint> poll_destinations(const std::vector<NetworkInterface>& interfaces,
                                            const std::vector<Ipv4Endpoint>& targets) {
  std::vector<Ipv4Endpoint> out;
  for (const NetworkInterface& i : interfaces)
    if (auto b = parse_ipv4(i.broadcast)) out.push_back({*b, artnet::kPort});
  out.push_back({0xFFFFFFFFu, artnet::kPort});
  out.push_back({0x02FFFFFFu, artnet::kPort});
  out.push_back({0x0AFFFFFFu, artnet::kPort});
  out.insert(out.end(), targets.begin(), targets.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<WorkerThread> start_poll_round(const std::shared_ptr<NodeRegistry>& registry,
                                             const std::vector<Ipv4Endpoint>& targets,
                                             const std::vector<NetworkInterface>& interfaces) {
  if (!registry) return std::nullopt;
  const artnet::PollPacket poll = artnet::make_poll();

  std::vector<std::string> own;
  for (const NetworkInterface& i : interfaces) own.push_back(i.ip);
  // Done before the first poll leaves, so the list is in place when the first datagrams arrive.
  registry->set_ignored(std::move(own));

  // The send result is dropped, so one unreachable destination does not keep the others from being
  // polled.
  for (const Ipv4Endpoint& d : poll_destinations(interfaces, targets)) registry->socket().send_to(poll, d);

  // Replies to a broadcast may come back to the port the poll left from, so
  // each interface gets its own socket whose replies the poll thread reads.
  std::vector<UdpSocket> sockets;
  for (const NetworkInterface& i : interfaces) {
    auto ip = parse_ipv4(i.ip);
    auto broadcast = parse_ipv4(i.broadcast);
    if (!ip || !broadcast) continue;
    // Binding to the interface's address makes it the source of these polls, and port 0 lets the
    // system choose a free port. Non-blocking, because one thread reads all these sockets in turn.
    UdpSocket s = open_udp_socket(*ip, 0, false, true);
    if (!s.valid()) continue;
    s.send_to(poll, {0xFFFFFFFFu, artnet::kPort});
    s.send_to(poll, {*broadcast, artnet::kPort});
    sockets.push_back(std::move(s));
  }
  if (sockets.empty()) return std::nullopt;

  auto shared_sockets = std::make_shared<std::vector<UdpSocket>>(std::move(sockets));
  std::weak_ptr<NodeRegistry> weak = registry;
  // When the thread cannot start, the sockets close with the last reference.
  return WorkerThread::start("artnet-poll", [shared_sockets, weak](const std::atomic<bool>& stop) {
    collect_poll_replies(std::move(*shared_sockets), weak, stop);
  });
}

void send_artnet_poll(const std::shared_ptr<NodeRegistry>& registry, const std::vector<Ipv4Endpoint>& targets) {
  // The round's thread ends by itself after 3 s.
  start_poll_round(registry, targets, list_interfaces());
}

void collect_poll_replies(std::vector<UdpSocket> sockets, std::weak_ptr<NodeRegistry> registry,
                          const std::atomic<bool>& stop, nanoseconds duration) {
  // The deadline is checked only between passes over the sockets, so the thread can outlast it by
  // about one pause.
  const MonoTime deadline = MonoClock::now() + duration;
  std::array<std::uint8_t, kReceiveBuffer> buf;
  while (MonoClock::now() < deadline && !stop.load()) {
    for (const UdpSocket& s : sockets) {
      // Empties this socket before going to the next; recv fails once nothing is waiting, and any
      // other error also just moves on.
      for (;;) {
        ssize_t n = ::recv(s.fd(), buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) break;
        // Looked up only when a datagram has arrived; on a quiet network the loop ends by its
        // deadline or the stop flag.
        auto r = registry.lock();
        if (!r) return;  // sockets close as the vector goes
        r->receive(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)), MonoClock::now());
      }
    }
    std::this_thread::sleep_for(kPollPause);
  }
}

void artnet_rx_loop(UdpSocket socket, std::weak_ptr<NodeRegistry> registry, const std::atomic<bool>& stop) {
  std::array<std::uint8_t, kReceiveBuffer> buf;
  // The socket stays blocking (frames are sent from it); waiting with a
  // time-out lets the loop see a stop or a vanished registry without traffic.
  const int wake_ms = static_cast<int>(kListenWake.count());
  while (!stop.load()) {
    pollfd p{socket.fd(), POLLIN, 0};
    int ready = ::poll(&p, 1, wake_ms);
    // Checked after every wait, time-outs included, so a vanished registry is noticed within about
    // 200 ms.
    auto r = registry.lock();
    if (!r) return;
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    // Even after poll reports data, recv can find none, for instance when the kernel drops a
    // datagram with a bad checksum. Without MSG_DONTWAIT the thread would then block and miss a
    // stop.
    ssize_t n = ready > 0 ? ::recv(socket.fd(), buf.data(), buf.size(), MSG_DONTWAIT) : -1;
    if (n < 0) {
      // A lasting error would make poll return at once each time; the pause keeps the loop from
      // spinning. The three excluded errors are passing and are retried directly.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) std::this_thread::sleep_for(kPollPause);
      continue;
    }
    r->receive(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)), MonoClock::now());
  }
}

Outcome artnet_discover(SharedArtNetConfig& settings, const std::shared_ptr<NodeRegistry>& registry) {
  if (!registry) return Outcome::value("[]");
  {
    std::lock_guard lock(settings.mutex);
    send_artnet_poll(registry, unicast_poll_targets(settings.config.nodes));
  }
  // Read after the settings lock is released. Nodes that answer this round show up in a later
  // artnet_nodes call.
  return Outcome::value(nodes_reply(registry));
}

Outcome artnet_nodes(const std::shared_ptr<NodeRegistry>& registry) {
  return Outcome::value(nodes_reply(registry));
}

Outcome network_interfaces() {
  return Outcome::value(json::dump_compact(json::write_value(list_interfaces())));
}

}  // namespace brivane
