// Art-Net discovery rounds and the listener, as thin shells around the
// NodeRegistry; plus the discovery commands.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "artnet/net.hpp"
#include "artnet/node_registry.hpp"
#include "artnet/worker_thread.hpp"
#include "config/output_settings.hpp"
#include "base/outcome.hpp"

namespace brivane {

// Every unicast node (enabled or not), in list order, whose trimmed ip is a
// dotted-decimal IPv4 address, with its own port.
std::vector<Ipv4Endpoint> unicast_poll_targets(const std::vector<NodeConfig>& nodes);

// Where a round's ArtPoll goes from the shared socket: each interface's
// broadcast address, 255.255.255.255, 2.255.255.255 and 10.255.255.255 on
// port 6454, and the targets; sorted by address then port, duplicates dropped.
std::vector<Ipv4Endpoint> poll_destinations(const std::vector<NetworkInterface>& interfaces,
                                            const std::vector<Ipv4Endpoint>& targets);

// One poll round over the given interfaces. Returns the "artnet-poll" thread
// when one was started (tests join it; the program lets it end by itself).
std::optional<WorkerThread> start_poll_round(const std::shared_ptr<NodeRegistry>& registry,
                                             const std::vector<Ipv4Endpoint>& targets,
                                             const std::vector<NetworkInterface>& interfaces);

// One poll round over the machine's interfaces; never fails, never waits.
void send_artnet_poll(const std::shared_ptr<NodeRegistry>& registry, const std::vector<Ipv4Endpoint>& targets);

// The body of an "artnet-poll" thread: reads the non-blocking sockets every
// 50 ms until `duration` has passed, the registry is gone or `stop` is set.
void collect_poll_replies(std::vector<UdpSocket> sockets, std::weak_ptr<NodeRegistry> registry,
                          const std::atomic<bool>& stop,
                          std::chrono::nanoseconds duration = std::chrono::seconds(3));

// The body of "artnet-rx": receives on `socket` (a duplicate of the
// registry's) until the registry is gone or `stop` is set.
void artnet_rx_loop(UdpSocket socket, std::weak_ptr<NodeRegistry> registry, const std::atomic<bool>& stop);

// Command artnet_discover: with a registry, polls the unicast targets of the
// settings (settings lock held for the round) and replies the nodes known
// so far; without one, replies [] at once.
Outcome artnet_discover(SharedArtNetConfig& settings, const std::shared_ptr<NodeRegistry>& registry);

// Command artnet_nodes: the nodes heard in the last 15 s, or [].
Outcome artnet_nodes(const std::shared_ptr<NodeRegistry>& registry);

// Command network_interfaces: list_interfaces as JSON.
Outcome network_interfaces();

}  // namespace brivane
