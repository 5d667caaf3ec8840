// Interface listing and a whole discovery round over real interfaces: a
// forked child builds its own network namespace with two veth ends named as
// a desktop would show them, plus a link-local address and a down interface.
// Nothing it sends can leave that namespace.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "artnet/discovery.hpp"
#include "artnet_test_util.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace std::chrono;

namespace {

// A node on port 6454 that answers every ArtPoll with two replies: one in
// its own name and one claiming the program's own interface address.
void answer_polls(const UdpSocket& node, std::atomic<bool>& stop) {
  std::vector<std::uint8_t> buf(1500);
  while (!stop) {
    pollfd p{node.fd(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(node.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n != 14 || !artnet::has_opcode(std::span(buf.data(), 14), artnet::kOpPoll)) continue;
    Ipv4Endpoint back{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    auto reply = artnet_test::poll_reply(239, {192, 168, 1, 77});
    artnet_test::put_text(reply, 26, "Peer");
    reply[artnet::reply::kNumPortsLo] = 1;
    reply[artnet::reply::kPortTypes] = 0x80;
    reply[artnet::reply::kSwOut] = 2;
    node.send_to(reply, back);
    node.send_to(artnet_test::poll_reply(14, {192, 168, 1, 30}), back);
  }
}

// Runs in the child, inside its fresh namespace; returns the JSON report.
std::string run_inside() {
  const char* script =
      "ip link set lo up && "
      "ip link add Wi-Fi type veth peer name Ethernet && "
      "ip addr add 192.168.1.30/24 dev Wi-Fi && "
      "ip addr add 2.0.0.1/8 dev Ethernet && "
      "ip addr add 169.254.3.4/16 dev Ethernet && "
      "ip link set Wi-Fi up && ip link set Ethernet up && "
      "ip link add zz-down type veth peer name zz-peer && "
      "ip addr add 10.1.1.1/8 dev zz-down";
  if (std::system(script) != 0) return "setup failed";
  json::Json report;
  report["interfaces"] = *json::parse(network_interfaces().body);

  UdpSocket node = open_udp_socket(0, artnet::kPort, true, false);
  if (!node.valid()) return "no node socket";
  std::atomic<bool> stop{false};
  std::thread peer([&] { answer_polls(node, stop); });

  auto s = open_artnet_socket(0);
  auto registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
  auto round = start_poll_round(registry, {}, list_interfaces());
  report["pollThread"] = round.has_value();
  std::this_thread::sleep_for(milliseconds(800));
  report["nodes"] = *json::parse(artnet_nodes(registry).body);
  if (round) round->stop_and_join();
  stop = true;
  peer.join();
  return json::dump_compact(report);
}

}  // namespace

TEST(Interfaces, ListingAndARoundInAPrivateNamespace) {
  if (::access("/usr/sbin/ip", X_OK) != 0 && ::access("/sbin/ip", X_OK) != 0 && ::access("/usr/bin/ip", X_OK) != 0)
    GTEST_SKIP() << "the ip tool (iproute2) is missing";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::string out = ::unshare(CLONE_NEWNET) == 0 ? run_inside() : "unshare refused";
    ssize_t ignored = ::write(fds[1], out.data(), out.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (text == "unshare refused") GTEST_SKIP() << "no permission to create a network namespace";
  auto report = json::parse(text);
  ASSERT_TRUE(report) << text;

  EXPECT_EQ(json::dump_compact((*report)["interfaces"]),
            R"([{"broadcast":"2.255.255.255","ip":"2.0.0.1","name":"Ethernet","netmask":"255.0.0.0"},)"
            R"({"broadcast":"192.168.1.255","ip":"192.168.1.30","name":"Wi-Fi","netmask":"255.255.255.0"}])")
      << "sorted by name; loopback, link-local and down interfaces left out";
  EXPECT_TRUE((*report)["pollThread"].get<bool>());
  EXPECT_EQ(json::dump_compact((*report)["nodes"]),
            R"([{"ip":"192.168.1.77","longName":"","outputs":[2],"shortName":"Peer"}])")
      << "the node answered through a per-interface socket; the reply naming our own address was dropped";
}
