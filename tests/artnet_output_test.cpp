// The frame loop, discovery and start-up over real UDP sockets on loopback.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <fstream>
#include <set>
#include <thread>

#include "artnet/artnet_start.hpp"
#include "artnet/discovery.hpp"
#include "artnet/output_loop.hpp"
#include "artnet/test_pattern.hpp"
#include "tubes/tube_config.hpp"
#include "tubes/tube_state.hpp"
#include "artnet_test_util.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace std::chrono;
using artnet_test::Bytes;
using artnet_test::Receiver;

namespace {

// Drives the frame loop, the discovery functions and the start-up path over real UDP sockets, and
// checks the datagrams and status records that result. Most loop tests build a Rig, put nodes in
// its config, run frames by hand, then read packets from a Receiver and statuses through the rig.
// The injected step paints a known pattern into the engine, so a received packet can be traced to
// the program universe it was copied from. The paced loop, the reply listener and the whole
// runtime run on real threads, which their tests join before ending.
constexpr std::uint32_t kLoopback = 0x7F000001u;

// start is the 1-based program universe and artnet the number put on the wire for it: start 63,
// count 3, artnet 0x0123 sends universes 63 to 65 as 0x0123 to 0x0125. Mode and enabled keep their
// NodeConfig defaults, which the tests rely on being unicast and enabled; a test needing something
// else sets the field afterwards.
NodeConfig unicast_node(std::string id, std::string ip, std::uint16_t port, std::uint32_t start, std::uint32_t count,
                        std::uint32_t artnet) {
  NodeConfig n;
  n.id = id;
  n.name = id;
  n.ip = std::move(ip);
  n.port = port;
  n.universe_start = start;
  n.universe_count = count;
  n.artnet_start = artnet;
  return n;
}

// Fills program universe u (1-based) with bytes (u * 7 + slot) & 0xFF, so
// every copied universe is recognisable; counts the steps.
struct MarkedStep {
  // The step is copied when it is handed to a loop, so the counter sits behind a shared pointer:
  // the rig's own copy then sees the calls made by the loop.
  std::shared_ptr<int> steps = std::make_shared<int>(0);
  void operator()(Engine& e, MonoTime now) const {
    ++*steps;
    e.last_frame = now;
    // The index is 0-based while the pattern uses the 1-based program number, hence u + 1.
    // Universe 1 starts at 7 and universe 2 at 14, and slot 511 of universe 1 wraps to (7 + 511) &
    // 0xFF = 6.
    for (std::size_t u = 0; u < kUniverseCount; ++u)
      for (std::size_t k = 0; k < kUniverseSize; ++k)
        e.universes[u][k] = static_cast<std::uint8_t>(((u + 1) * 7 + k) & 0xFF);
  }
};

// Builds the expected content from the same formula as MarkedStep, taking the 1-based program
// number directly. The two must change together, or the data comparisons fail.
Universe marked(std::uint32_t program) {
  Universe u{};
  for (std::size_t k = 0; k < kUniverseSize; ++k) u[k] = static_cast<std::uint8_t>((program * 7 + k) & 0xFF);
  return u;
}

// Holds the shared state that a loop works on, so a test can change the config before or between
// frames and read the results afterwards without going through the loop.
struct Rig {
  ArtNetConfigPtr config = std::make_shared<SharedArtNetConfig>();
  EnginePtr engine = std::make_shared<SharedEngine>();
  OutputsPtr outputs = std::make_shared<SharedOutputs>();
  NodeStatusPtr statuses = std::make_shared<SharedNodeStatus>();
  // Stays null when the rig is built without a socket, which is how the tests reach the loop's
  // no-socket path.
  std::shared_ptr<NodeRegistry> registry;
  MarkedStep step;

  explicit Rig(bool with_socket = true) {
    config->config.fps = 50;
    if (with_socket) {
      // Port 0 lets the system choose a free port, so the tests do not compete for 6454 with each
      // other or with a running program.
      auto s = open_artnet_socket(0);
      registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
    }
  }
  // A new loop shares the rig's pointers but starts its own sequence numbers and rate measurement,
  // so a test about either must keep one loop across its frames.
  OutputLoop loop() { return OutputLoop(OutputContext{config, registry, engine, outputs, statuses, step}); }
  std::vector<NodeStatus> status() {
    // The copy is made under the lock, so the caller can examine it while a loop thread goes on
    // writing.
    std::lock_guard lock(statuses->mutex);
    return statuses->nodes;
  }
};

// Reads the name of each thread of this process from /proc. It is a set, so two threads with one
// name show up once, and it comes back empty if the directory cannot be opened. Linux keeps at
// most 15 characters of a thread name, which the names looked up here fit within.
std::set<std::string> thread_names() {
  std::set<std::string> out;
  DIR* d = opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // A thread can end between the directory read and this open. The name then stays empty and an
    // empty string is inserted, which does not disturb the lookups by name.
    std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(f, name);
    out.insert(name);
  }
  closedir(d);
  return out;
}

}  // namespace

TEST(OutputLoop, ArtDmxByteForByte) {
  Rig rig;
  Receiver rx;
  // Program universes 63, 64 and 65 (65 does not exist: zeros) as Art-Net 0x0123..0x0125.
  rig.config->config.nodes = {unicast_node("n", " 127.0.0.1\t", rx.port(), 63, 3, 0x0123)};
  // The space and tab around the node's address are deliberate: sending must work with the trimmed
  // text, and the status message below must show it trimmed too.
  OutputLoop loop = rig.loop();
  loop.run_frame();
  auto packets = rx.drain();
  ASSERT_EQ(packets.size(), 3u);
  // The identifier with its terminating zero, then opcode 0x5000 low byte first, then protocol
  // version 14 high byte first.
  const Bytes head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0x00, 0x0E};
  const Universe zero{};
  // The three blocks differ from their first byte: universe 63 starts at 441 & 0xFF = 185,
  // universe 64 at 448 & 0xFF = 192, and the missing one at 0.
  const Universe expected_data[3] = {marked(63), marked(64), zero};
  for (std::size_t i = 0; i < 3; ++i) {
    const Bytes& p = packets[i];
    // An 18-byte header followed by 512 slots.
    ASSERT_EQ(p.size(), 530u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 12), head);
    EXPECT_EQ(p[12], 1) << "first sequence number";
    EXPECT_EQ(p[13], 0);
    // The universe number travels low byte first, so 0x0123 to 0x0125 put 0x23, 0x24 and 0x25 here
    // and 0x01 in the next byte.
    EXPECT_EQ(p[14], 0x23 + i);
    EXPECT_EQ(p[15], 0x01);
    // The data length goes the other way, high byte first: 512 is 0x0200.
    EXPECT_EQ(p[16], 0x02);
    EXPECT_EQ(p[17], 0x00);
    EXPECT_TRUE(std::equal(p.begin() + 18, p.end(), expected_data[i].begin())) << "universe " << i;
  }
  auto st = rig.status();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].state, OutputState::Sending);
  EXPECT_EQ(st[0].message, "Envoi vers 127.0.0.1:" + std::to_string(rx.port()));
  EXPECT_EQ(st[0].fps, 0.0f) << "no rate during the first second";
  EXPECT_EQ(*rig.step.steps, 1);
}

TEST(OutputLoop, HighArtNetUniverseKeepsFifteenBits) {
  Rig rig;
  Receiver rx;
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 1, 0x8001)};
  rig.loop().run_frame();
  auto p = rx.next();
  ASSERT_TRUE(p);
  // 0x8001 loses its top bit and goes out as 0x0001.
  EXPECT_EQ((*p)[14], 0x01);
  EXPECT_EQ((*p)[15], 0x00);
}

TEST(OutputLoop, OneSequenceNumberPerFrameWrappingTo1) {
  Rig rig;
  Receiver rx;
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 2, 0)};
  OutputLoop loop = rig.loop();
  std::vector<int> seen;
  // 260 frames cover one full cycle of 255 numbers and five more, so index 255 is back at 1 and
  // index 259 is at 5. Zero must not appear, because in Art-Net it tells the receiver that
  // sequencing is off.
  for (int frame = 0; frame < 260; ++frame) {
    loop.run_frame();
    // Reading both packets before the next frame keeps the pairs aligned and stops the receive
    // buffer from filling over 260 frames.
    auto a = rx.next();
    auto b = rx.next();
    ASSERT_TRUE(a && b);
    ASSERT_EQ((*a)[12], (*b)[12]) << "both universes of a frame carry one number";
    seen.push_back((*a)[12]);
  }
  for (int i = 0; i < 255; ++i) EXPECT_EQ(seen[i], i + 1);
  EXPECT_EQ(seen[255], 1);
  EXPECT_EQ(seen[259], 5);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
}

TEST(OutputLoop, NodeStatesAndMessages) {
  Rig rig;
  Receiver rx;
  auto off = unicast_node("off", "127.0.0.1", rx.port(), 1, 1, 0);
  off.enabled = false;
  auto no_ip = unicast_node("no-ip", "", 6454, 1, 1, 0);
  auto no_card = unicast_node("no-card", "", 6454, 1, 1, 0);
  no_card.mode = NodeMode::Broadcast;
  no_card.ip = "127.0.0.1";  // unused in broadcast mode
  auto bad = unicast_node("bad", " 192.168.1.300 ", 6454, 1, 1, 0);
  // This text has 15 characters, the longest a dotted IPv4 address can be, and is refused for its
  // leading zeros; the next node has 16, one past that length. Both must be quoted whole in the
  // message.
  auto long_ip = unicast_node("long", "127.000.000.001", 6454, 1, 1, 0);
  auto longer = unicast_node("longer", "1127.000.000.001", 6454, 1, 1, 0);
  auto bcast = unicast_node("bcast", "", rx.port(), 2, 1, 5);
  bcast.mode = NodeMode::Broadcast;
  bcast.broadcast = "127.0.0.1";
  rig.config->config.nodes = {off, no_ip, no_card, bad, long_ip, longer, bcast};
  // The reply comes from the address that the disabled node and the broadcast node both use. Only
  // the first may be matched with it, which the two detection checks below tell apart.
  rig.registry->receive(artnet_test::poll_reply(100, {127, 0, 0, 1}), MonoClock::now());

  rig.loop().run_frame();
  auto st = rig.status();
  ASSERT_EQ(st.size(), 7u);
  struct Expect {
    OutputState state;
    std::string message;
  };
  // Rows follow the order of config.nodes, since statuses are reported in that order, one for each
  // node whether or not it can send.
  const Expect expected[] = {
      {OutputState::Off, "Désactivé"},
      {OutputState::Unconfigured, "Renseigner l'adresse IP du boîtier"},
      {OutputState::Unconfigured, "Renseigner la carte réseau"},
      {OutputState::Unconfigured, "Adresse IP invalide : « 192.168.1.300 »"},
      {OutputState::Unconfigured, "Adresse IP invalide : « 127.000.000.001 »"},
      {OutputState::Unconfigured, "Adresse IP invalide : « 1127.000.000.001 »"},
      {OutputState::Sending, "Envoi vers 127.0.0.1:" + std::to_string(rx.port())},
  };
  for (std::size_t i = 0; i < st.size(); ++i) {
    EXPECT_EQ(st[i].id, rig.config->config.nodes[i].id);
    EXPECT_EQ(st[i].state, expected[i].state) << i;
    EXPECT_EQ(st[i].message, expected[i].message) << i;
  }
  EXPECT_EQ(st[0].detected, std::optional<std::string>("")) << "disabled still detected (empty names)";
  EXPECT_FALSE(st[6].detected) << "broadcast nodes are not matched";
  auto packets = rx.drain();
  ASSERT_EQ(packets.size(), 1u) << "only the broadcast-mode node sent";
  // The number 5 identifies the sender: the other nodes were given Art-Net universe 0.
  EXPECT_EQ(packets[0][14], 5);
}

TEST(OutputLoop, DetectionNamesTheDiscoveredNode) {
  Rig rig;
  Receiver rx;
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 1, 0)};
  Bytes reply = artnet_test::poll_reply(239, {127, 0, 0, 1});
  // Offset 44 is the long name field and 26 the short one. With the short name empty the long one
  // is shown; once the second reply fills the short name, that one wins.
  artnet_test::put_text(reply, 44, "Long only");
  rig.registry->receive(reply, MonoClock::now());
  rig.loop().run_frame();
  EXPECT_EQ(rig.status()[0].detected, std::optional<std::string>("Long only"));
  artnet_test::put_text(reply, 26, "Short");
  rig.registry->receive(reply, MonoClock::now());
  OutputLoop loop = rig.loop();  // a fresh loop takes its snapshot at once
  loop.run_frame();
  EXPECT_EQ(rig.status()[0].detected, std::optional<std::string>("Short"));
}

TEST(OutputLoop, SendFailureMarksOnlyThatNode) {
  REQUIRE_PRIVATE_NETWORK();  // 10.0.0.0/8 is unreachable only there
  Rig rig;
  Receiver rx;
  // The unreachable node comes first, so the second can only be served if the loop carries on
  // after a failed send.
  rig.config->config.nodes = {unicast_node("far", "10.9.9.9", 6454, 1, 2, 0),
                              unicast_node("near", "127.0.0.1", rx.port(), 1, 1, 0)};
  OutputLoop loop = rig.loop();
  loop.run_frame();
  auto st = rig.status();
  EXPECT_EQ(st[0].state, OutputState::Error);
  // rfind with position 0 matches only at the start, so this is a prefix test. The rest is the
  // system's error text, whose wording can vary, so the next check only wants it not to be empty.
  EXPECT_EQ(st[0].message.rfind("Envoi impossible vers 10.9.9.9:6454 : ", 0), 0u) << st[0].message;
  EXPECT_GT(st[0].message.size(), std::string("Envoi impossible vers 10.9.9.9:6454 : ").size());
  EXPECT_EQ(st[1].state, OutputState::Sending);
  EXPECT_EQ(rx.drain().size(), 1u);
}

TEST(OutputLoop, TestPatternReplacesTheShow) {
  Rig rig;
  Receiver rx;
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 2, 0),
                              unicast_node("m", "127.0.0.1", rx.port(), 1, 1, 9)};
  set_test(rig.outputs->state.tests, "n", TestPattern::White);
  // "n" also carries the tubes: the pattern is sent in place of their pixels too.
  TubesConfig tubes = default_tubes_config();
  tubes.node_id = "n";
  rebuild_tube_maps(rig.outputs->state.tubes, tubes);
  rig.loop().run_frame();
  auto packets = rx.drain();
  // Two universes for the node under test and one for the other, in config order.
  ASSERT_EQ(packets.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    // Slot 0 sits after the 18-byte header. A universe holds 170 whole RGB pixels, 510 slots, so
    // slot 509 is the last one lit and the two after it stay at zero.
    EXPECT_EQ(packets[i][18], 128);
    EXPECT_EQ(packets[i][18 + 509], 128);
    EXPECT_EQ(packets[i][18 + 510], 0);
  }
  EXPECT_TRUE(std::equal(packets[2].begin() + 18, packets[2].end(), marked(1).begin())) << "other node unchanged";
}

TEST(OutputLoop, FrameRateMeterRestartsAfterAnError) {
  Rig rig;
  Receiver rx;
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 1, 0)};
  OutputLoop loop = rig.loop();
  loop.run_frame();
  // The first pause leaves the second frame at about 0.6 s, still inside the first second, so no
  // rate is shown yet. The second pause takes the third frame to about 1.2 s, past that limit.
  std::this_thread::sleep_for(milliseconds(600));
  loop.run_frame();
  EXPECT_EQ(rig.status()[0].fps, 0.0f);
  std::this_thread::sleep_for(milliseconds(600));
  loop.run_frame();
  float fps = rig.status()[0].fps;
  // The upper bound leaves room above 3 / 1.2 = 2.5 but excludes a rate computed over much less
  // than the elapsed time.
  EXPECT_GT(fps, 1.5f);  // 3 frames over about 1.2 s
  EXPECT_LT(fps, 3.0f);
  rig.config->config.nodes[0].enabled = false;
  // A single frame in which the node does not send is enough to drop its measurement, so the frame
  // after it starts again at 0 instead of averaging across the gap.
  loop.run_frame();
  rig.config->config.nodes[0].enabled = true;
  loop.run_frame();
  EXPECT_EQ(rig.status()[0].fps, 0.0f) << "measurement restarts from zero";
}

TEST(OutputLoop, WithoutSocketTheEngineIsStillRendered) {
  Rig rig(false);
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", 6454, 1, 1, 0)};
  OutputLoop loop = rig.loop();
  loop.run_frame();
  loop.run_frame();
  // Both frames must have called the step: rendering does not depend on being able to send.
  EXPECT_EQ(*rig.step.steps, 2);
  // Index 0 is program universe 1.
  EXPECT_EQ(rig.engine->engine.universes[0], marked(1));
  auto st = rig.status();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].state, OutputState::Error);
  EXPECT_EQ(st[0].message, "Envoi impossible vers 127.0.0.1:6454 : socket Art-Net indisponible");
}

TEST(OutputLoop, PacedThreadRunsAndStops) {
  Rig rig;
  Receiver rx;
  rig.config->config.fps = 60;  // runs as 50
  rig.config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 1, 0)};
  auto loop = std::make_shared<OutputLoop>(OutputContext{rig.config, rig.registry, rig.engine, rig.outputs, rig.statuses, rig.step});
  // The lambda holds a shared pointer, so the loop lives as long as the thread function that runs
  // it.
  auto t = WorkerThread::start("artnet-tx", [loop](const std::atomic<bool>& stop) { loop->run(stop); });
  ASSERT_TRUE(t);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(thread_names().contains("artnet-tx"));
  t->stop_and_join();
  // The counter is a plain int written by the loop thread, so it is read only after the join.
  int frames = *rig.step.steps;
  // 300 ms at 20 ms a frame gives 15 intervals, so about 16 frames counting the one at the start;
  // 17 leaves one spare. The low floor of 5 allows for a busy machine.
  EXPECT_GE(frames, 5);
  EXPECT_LE(frames, 17) << "never faster than 50 frames a second";
}

TEST(Discovery, ListenerRegistersRepliesAndStopsWithTheRegistry) {
  auto s = open_artnet_socket(0);
  ASSERT_TRUE(s);
  auto registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
  const Ipv4Endpoint to{kLoopback, registry->socket().local_port()};
  // The thread gets its own handle on the socket and only a weak reference to the registry. A
  // shared pointer here would keep the registry alive and the reset below could not end the
  // listener.
  auto listener = std::make_shared<UdpSocket>(registry->socket().duplicate());
  ASSERT_TRUE(listener->valid());
  std::weak_ptr<NodeRegistry> weak = registry;
  auto t = WorkerThread::start("artnet-rx", [listener, weak](const std::atomic<bool>& stop) {
    artnet_rx_loop(std::move(*listener), weak, stop);
  });
  ASSERT_TRUE(t);
  Receiver peer;
  Bytes reply = artnet_test::poll_reply(239, {10, 0, 0, 7});
  // 0xFF can never occur in UTF-8, so it must reach the JSON as the replacement character instead
  // of making the body invalid.
  artnet_test::put_text(reply, 26, "Peer\xFF");
  peer.socket().send_to(artnet_test::poll_reply(13), to);  // ignored
  peer.socket().send_to(reply, to);
  // Waits at most about one second, as the reply is registered on the other thread.
  for (int i = 0; i < 100 && registry->size() == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(artnet_nodes(registry).body,
            R"([{"ip":"10.0.0.7","shortName":"Peer�","longName":"","outputs":[]}])");
  registry.reset();  // the listener notices without any traffic, with no stop asked
  // The deadline turns a listener that does not end into a failed check instead of a hang.
  auto until = MonoClock::now() + seconds(3);
  while (thread_names().contains("artnet-rx") && MonoClock::now() < until) std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(thread_names().contains("artnet-rx"));
  t->stop_and_join();
}

TEST(Discovery, PollThreadCollectsForItsTimeOnly) {
  // An empty socket is enough, because the replies are collected from the sockets passed in and
  // the registry only stores them.
  auto registry = std::make_shared<NodeRegistry>(UdpSocket(), false);
  std::vector<UdpSocket> sockets;
  sockets.push_back(open_udp_socket(kLoopback, 0, false, true));
  sockets.push_back(open_udp_socket(kLoopback, 0, false, true));
  // The port is read now because the sockets are moved away before the collection starts. Using
  // the second one shows that more than the first is watched.
  const Ipv4Endpoint second{kLoopback, sockets[1].local_port()};
  Receiver peer;
  // Sent before anyone listens: the datagram waits in the socket's receive queue until the
  // collection reads it.
  peer.socket().send_to(artnet_test::poll_reply(14, {10, 0, 0, 1}), second);
  std::atomic<bool> stop{false};
  auto start = MonoClock::now();
  collect_poll_replies(std::move(sockets), registry, stop, milliseconds(300));
  // The early reply must not cut the collection short; it keeps listening for the whole 300 ms.
  EXPECT_GE(MonoClock::now() - start, milliseconds(300));
  EXPECT_EQ(registry->size(), 1u);
}

TEST(Discovery, CommandsWithoutRegistry) {
  SharedArtNetConfig settings;
  EXPECT_EQ(artnet_discover(settings, nullptr).body, "[]");
  EXPECT_EQ(artnet_nodes(nullptr).body, "[]");
  auto ifs = json::parse(network_interfaces().body);
  ASSERT_TRUE(ifs && ifs->is_array());
  // A prefix test: rfind gives 0 only when the address begins with 127. On a machine with no other
  // interface the list may be empty and the loop checks nothing.
  for (const auto& i : *ifs) EXPECT_NE(i["ip"].get<std::string>().rfind("127.", 0), 0u) << i;
}

TEST(Discovery, RoundPollsUnicastTargetsFromTheSharedSocket) {
  REQUIRE_PRIVATE_NETWORK();
  auto s = open_artnet_socket(0);
  ASSERT_TRUE(s);
  auto registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
  registry->set_ignored({"10.0.0.1"});
  // Registered beforehand so that the returned list has something in it; the Receiver being polled
  // does not answer.
  registry->receive(artnet_test::poll_reply(14, {10, 0, 0, 2}), MonoClock::now());
  Receiver node;
  SharedArtNetConfig settings;
  // Disabled and padded with spaces on purpose: a disabled unicast node is still polled, at its
  // trimmed address.
  auto disabled = unicast_node("a", " 127.0.0.1 ", node.port(), 1, 1, 0);
  disabled.enabled = false;
  settings.config.nodes = {disabled};
  Outcome r = artnet_discover(settings, registry);
  EXPECT_EQ(r.body, R"([{"ip":"10.0.0.2","shortName":"","longName":"","outputs":[]}])");
  std::uint16_t from = 0;
  auto poll = node.next(milliseconds(2000), &from);
  ASSERT_TRUE(poll);
  auto expected = artnet::make_poll();
  EXPECT_EQ(*poll, Bytes(expected.begin(), expected.end()));
  // The poll must leave from the shared socket, because a node answers to the port it was asked
  // from and that is where the listener reads.
  EXPECT_EQ(from, registry->socket().local_port());
  EXPECT_TRUE(registry->receive(artnet_test::poll_reply(14, {10, 0, 0, 1}), MonoClock::now()))
      << "no interfaces here: the ignore list was replaced by an empty one";
}

TEST(StartArtNet, SocketThreadsAndFrames) {
  REQUIRE_PRIVATE_NETWORK();  // the first discovery broadcasts
  Receiver rx;
  auto config = std::make_shared<SharedArtNetConfig>();
  config->config.fps = 50;
  config->config.nodes = {unicast_node("n", "127.0.0.1", rx.port(), 1, 2, 7)};
  auto engine = std::make_shared<SharedEngine>();
  auto statuses = std::make_shared<SharedNodeStatus>();
  ArtNetRuntime rt = start_artnet(config, engine, std::make_shared<SharedOutputs>(), statuses, ArtNetStartOptions{0, true, {}});
  ASSERT_TRUE(rt.artnet_ok());
  EXPECT_FALSE(rt.artnet_bound()) << "not on port 6454";
  ASSERT_TRUE(rt.rx && rt.tx);
  auto first = rx.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 14u) << "the first discovery polls the unicast node";
  std::size_t dmx = 0;
  // Twenty packets are ten frames of two universes, about 200 ms at 50 frames a second.
  for (int i = 0; i < 20; ++i)
    if (auto p = rx.next(); p && p->size() == 530) ++dmx;
  EXPECT_EQ(dmx, 20u);
  auto names = thread_names();
  EXPECT_TRUE(names.contains("artnet-rx"));
  EXPECT_TRUE(names.contains("artnet-tx"));
  {
    // The frame thread is still writing the statuses, so they are read under their lock.
    std::lock_guard lock(statuses->mutex);
    ASSERT_EQ(statuses->nodes.size(), 1u);
    EXPECT_EQ(statuses->nodes[0].state, OutputState::Sending);
  }
  Receiver peer;
  // Sent to the runtime's own socket, so only its receiving thread can bring this node into the
  // registry.
  peer.socket().send_to(artnet_test::poll_reply(100, {10, 1, 1, 1}),
                        {kLoopback, rt.registry->socket().local_port()});
  for (int i = 0; i < 100 && rt.registry->size() == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(rt.registry->size(), 1u);
  rt.stop_and_join();
  EXPECT_FALSE(thread_names().contains("artnet-tx"));
}

TEST(StartArtNet, SocketOptionsAndCloseOnExec) {
  auto s = open_artnet_socket(0);
  ASSERT_TRUE(s);
  // The value starts at 0, so a failed getsockopt reads as an option that is off and fails the
  // check.
  auto opt = [](int fd, int name) {
    int v = 0;
    socklen_t len = sizeof v;
    ::getsockopt(fd, SOL_SOCKET, name, &v, &len);
    return v != 0;
  };
  EXPECT_TRUE(opt(s->socket.fd(), SO_REUSEADDR));
  EXPECT_TRUE(opt(s->socket.fd(), SO_BROADCAST));
  EXPECT_EQ(::fcntl(s->socket.fd(), F_GETFL) & O_NONBLOCK, 0) << "blocking";
  UdpSocket dup = s->socket.duplicate();
  UdpSocket round = open_udp_socket(kLoopback, 0, false, true);
  // Close-on-exec belongs to the descriptor and not to the socket behind it, and a plain dup does
  // not carry it over, so the duplicate is checked separately.
  for (int fd : {s->socket.fd(), dup.fd(), round.fd()}) {
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  }
  EXPECT_EQ(dup.local_port(), s->socket.local_port()) << "one socket, two handles";
  // The sockets of a discovery round do not block, unlike the shared one checked above.
  EXPECT_TRUE(::fcntl(round.fd(), F_GETFL) & O_NONBLOCK);
}

TEST(StartArtNet, NoSocketWhenNoDescriptorCanBeOpened) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free number, and closing it at once leaves that number free. With 0 to
  // 4 open it gives 5.
  int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  // The limit is one more than the highest number allowed, so a limit of 5 permits only 0 to 4,
  // all taken, and no socket can be created. Only the soft limit is lowered, so it can be raised
  // again without privileges.
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto s = open_artnet_socket(0);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(s.has_value()) << "both binds failed, nothing left open";
}

TEST(StartArtNet, WithoutAnySocketTheFrameLoopStillRenders) {
  auto config = std::make_shared<SharedArtNetConfig>();
  config->config.fps = 50;
  config->config.nodes = {unicast_node("n", "127.0.0.1", 6454, 1, 1, 0)};
  auto engine = std::make_shared<SharedEngine>();
  auto statuses = std::make_shared<SharedNodeStatus>();
  ArtNetStartOptions options;
  options.port = 0;
  // Replaces the socket opener with one that reports failure, so the path is reached without
  // touching the process limits.
  options.open_socket = [](std::uint16_t) { return std::optional<ArtNetSocket>(); };
  ArtNetRuntime rt = start_artnet(config, engine, std::make_shared<SharedOutputs>(), statuses, options);

  EXPECT_FALSE(rt.artnet_ok());
  EXPECT_FALSE(rt.artnet_bound());
  EXPECT_FALSE(rt.rx);
  ASSERT_TRUE(rt.tx) << "the frame loop runs without Art-Net";
  // Leaves time for about ten frames at 50 a second.
  std::this_thread::sleep_for(milliseconds(200));
  {
    // The frame thread renders into the same engine, so it is read under its lock.
    std::lock_guard lock(engine->mutex);
    EXPECT_TRUE(engine->engine.last_frame.has_value()) << "the engine is rendered for the USB output";
  }
  {
    std::lock_guard lock(statuses->mutex);
    ASSERT_EQ(statuses->nodes.size(), 1u);
    EXPECT_EQ(statuses->nodes[0].state, OutputState::Error) << "never reported as sending";
    EXPECT_EQ(statuses->nodes[0].message, "Envoi impossible vers 127.0.0.1:6454 : socket Art-Net indisponible");
  }
  EXPECT_EQ(artnet_nodes(rt.registry).body, "[]");
  rt.stop_and_join();
}
