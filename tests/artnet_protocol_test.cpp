// Art-Net protocol logic without a network: packet bytes, the poll-reply
// parser, the registry on a fake clock, addresses, test patterns, pacing.
#include <gtest/gtest.h>

#include "artnet/artnet_packets.hpp"
#include "artnet/discovery.hpp"
#include "artnet/net.hpp"
#include "artnet/node_registry.hpp"
#include "artnet/output_loop.hpp"
#include "artnet/test_pattern.hpp"
#include "artnet_test_util.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace std::chrono;
using artnet_test::Bytes;
using artnet_test::poll_reply;
using artnet_test::put_text;

// Checks the Art-Net logic by calling it directly, with no traffic: packet layout, reply parsing,
// the node registry, address handling, test patterns and frame pacing. Replies are built as byte
// vectors and altered field by field, then given to the parser or to a registry that holds an
// empty socket. Instants are passed in as arguments, so expiry and pacing are checked to the
// millisecond without sleeping. Several expectations fix an order or an exact text, so a change of
// sorting or JSON layout shows up here.
TEST(ArtNetPackets, DmxHeaderAndRoutes) {
  artnet::DmxPacket p;
  artnet::init_dmx(p);
  const Bytes head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0x00, 0x0E};
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 12), head);
  EXPECT_EQ(p.size(), 530u);
  EXPECT_EQ(p[13], 0);
  EXPECT_EQ(p[16], 0x02);
  EXPECT_EQ(p[17], 0x00);
  artnet::set_dmx_route(p, 7, 0x0123);
  EXPECT_EQ(p[12], 7);
  EXPECT_EQ(p[14], 0x23);
  EXPECT_EQ(p[15], 0x01);
  // The same packet is routed again, so both universe bytes must be overwritten and nothing of
  // 0x0123 may remain. The top bit is dropped: 0x8001 becomes 0x0001.
  artnet::set_dmx_route(p, 255, 0x8001);
  EXPECT_EQ(p[14], 0x01);
  EXPECT_EQ(p[15], 0x00);
  // The largest 15-bit number, which must pass through unchanged.
  artnet::set_dmx_route(p, 1, 0x7FFF);
  EXPECT_EQ(p[14], 0xFF);
  EXPECT_EQ(p[15], 0x7F);
}

TEST(ArtNetPackets, PollBytes) {
  auto p = artnet::make_poll();
  // Opcode 0x2000 is stored low byte first, protocol version 14 high byte first.
  const Bytes expected = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0x00, 0x0E, 0x02, 0x00};
  EXPECT_EQ(Bytes(p.begin(), p.end()), expected);
}

TEST(PollReplyParse, Table) {
  // The base for the port cases. Net 1, subnet 2 and switches 3 to 6 combine as (1 << 8) | (2 <<
  // 4) | 3 = 0x123, up to 0x126. It announces six ports although the packet has room for four, so
  // the parser must cap the count.
  auto full_ports = [] {
    Bytes b = poll_reply(239);
    b[artnet::reply::kNetSwitch] = 1;
    b[artnet::reply::kSubSwitch] = 2;
    b[artnet::reply::kNumPortsLo] = 6;
    for (int i = 0; i < 4; ++i) {
      b[artnet::reply::kPortTypes + i] = 0x80;
      b[artnet::reply::kSwOut + i] = static_cast<std::uint8_t>(3 + i);
    }
    return b;
  };
  // When registered is false the parser must return nothing and the remaining fields are not
  // looked at. The default address is the one poll_reply uses when none is given.
  struct Case {
    const char* what;
    Bytes datagram;
    bool registered;
    std::string short_name, long_name;
    std::vector<std::uint16_t> outputs;
    std::string ip = "10.0.0.5";
  };
  std::vector<Case> cases;
  cases.push_back({"13 bytes", poll_reply(13), false, "", "", {}});
  cases.push_back({"14 bytes", poll_reply(14), true, "", "", {}});
  cases.push_back({"empty", {}, false, "", "", {}});
  {
    Bytes b = poll_reply(100);
    b[0] = 'a';
    cases.push_back({"wrong id", b, false, "", "", {}});
  }
  {
    Bytes b = poll_reply(100);
    // The opcode is stored low byte first, so this byte turns a reply, 0x2100, into a poll,
    // 0x2000.
    b[9] = 0x20;  // an ArtPoll, like the program's own
    cases.push_back({"ArtPoll", b, false, "", "", {}});
  }
  {
    Bytes b = poll_reply(100);
    put_text(b, 26, "Node A");
    put_text(b, 44, "Long name of A");
    cases.push_back({"100 bytes", b, true, "Node A", "Long name of A", {}});
  }
  {
    Bytes b = full_ports();
    // The four output switches occupy bytes 190 to 193, so 193 bytes lack the last one. The reply
    // still counts, but its ports are left out altogether rather than read in part.
    b.resize(193);
    cases.push_back({"193 bytes: ports unread", b, true, "", "", {}});
  }
  cases.push_back({"six ports, four read", full_ports(), true, "", "", {0x123, 0x124, 0x125, 0x126}});
  {
    Bytes b = full_ports();
    b[artnet::reply::kPortTypes + 1] = 0x40;  // input only
    // The second port is passed over but the third keeps its own switch value, so the result is
    // 0x123 and 0x125, not two consecutive numbers.
    b[artnet::reply::kNumPortsLo] = 3;
    cases.push_back({"input port skipped, three ports", b, true, "", "", {0x123, 0x125}});
  }
  {
    Bytes b = full_ports();
    // The fields are cut to 7, 4 and 4 bits: 0x7F00 | 0xF0 | 0x0F = 0x7FFF.
    b[artnet::reply::kNetSwitch] = 0xFF;
    b[artnet::reply::kSubSwitch] = 0xFF;
    b[artnet::reply::kSwOut] = 0xFF;
    b[artnet::reply::kNumPortsLo] = 1;
    cases.push_back({"masked switches", b, true, "", "", {0x7FFF}});
  }
  {
    Bytes b = poll_reply(239, {192, 168, 1, 255});
    // The short name fills bytes 26 to 43 and the long name begins at 44, so reading on past the
    // field would append the L.
    put_text(b, 26, std::string(18, 'S'));  // no terminator: stops at the field's end
    put_text(b, 44, "L");
    cases.push_back({"unterminated short name", b, true, std::string(18, 'S'), "L", {}, "192.168.1.255"});
  }
  {
    Bytes b = poll_reply(239);
    put_text(b, 26, "  \t spaced \n");
    put_text(b, 44, "ok\0hidden");
    cases.push_back({"trimmed, cut at zero", b, true, "spaced", "ok", {}});
  }
  {
    Bytes b = poll_reply(239);
    // 0xFF is never valid in UTF-8, and 0xC3 opens a two-byte sequence that the zero after it cuts
    // short. Each becomes one replacement character, EF BF BD.
    put_text(b, 26, "\xFF\xC3");  // invalid and truncated sequences
    put_text(b, 44, "Caf\xC3\xA9");
    cases.push_back({"odd bytes", b, true, "\xEF\xBF\xBD\xEF\xBF\xBD", "Café", {}});
  }
  {
    // The name field starts at byte 26, so a 30-byte datagram holds only four of its characters
    // and the parser must stop at the datagram's end.
    Bytes b = poll_reply(30);
    put_text(b, 26, "ABCD");
    cases.push_back({"name cut by the datagram", b, true, "ABCD", "", {}});
  }

  for (const Case& c : cases) {
    auto r = parse_poll_reply(c.datagram);
    // A fatal check, because the lines below depend on the result having the expected presence.
    ASSERT_EQ(r.has_value(), c.registered) << c.what;
    if (!r) continue;
    EXPECT_EQ(r->ip, c.ip) << c.what;
    EXPECT_EQ(r->short_name, c.short_name) << c.what;
    EXPECT_EQ(r->long_name, c.long_name) << c.what;
    EXPECT_EQ(r->outputs, c.outputs) << c.what;
    // The names end up in JSON, which must be valid UTF-8 whatever bytes a node sends.
    EXPECT_TRUE(json::is_valid_utf8(r->short_name) && json::is_valid_utf8(r->long_name)) << c.what;
  }
}

TEST(NodeRegistry, FreshnessOnAFakeClock) {
  NodeRegistry reg(UdpSocket(), false);
  // Starting an hour after the clock's zero keeps the instants computed before t0 positive.
  const MonoTime t0 = MonoTime() + hours(1);
  ASSERT_TRUE(reg.receive(poll_reply(14), t0));
  EXPECT_EQ(reg.discovered_nodes(t0 + milliseconds(14900)).size(), 1u);
  // A node stays listed for less than 15 s: at 14.999 s it is there, at exactly 15 s it is gone.
  EXPECT_EQ(reg.discovered_nodes(t0 + milliseconds(14999)).size(), 1u);
  EXPECT_TRUE(reg.discovered_nodes(t0 + seconds(15)).empty());
  EXPECT_EQ(reg.discovered_nodes(t0 - seconds(5)).size(), 1u) << "an instant later than now is fresh";
  ASSERT_TRUE(reg.receive(poll_reply(14), t0 + seconds(20)));
  EXPECT_EQ(reg.discovered_nodes(t0 + seconds(21)).size(), 1u) << "comes back with its next reply";
}

TEST(NodeRegistry, ReplacementOrderAndIgnoredAddresses) {
  NodeRegistry reg(UdpSocket(), false);
  const MonoTime t = MonoTime() + hours(1);
  Bytes a = poll_reply(239, {10, 0, 0, 10});
  put_text(a, 26, "first");
  reg.receive(a, t);
  // A shorter reply from a known address replaces the whole entry, which is why four replies give
  // three nodes.
  Bytes a2 = poll_reply(100, {10, 0, 0, 10});
  put_text(a2, 26, "second");
  reg.receive(a2, t);
  reg.receive(poll_reply(14, {10, 0, 0, 2}), t);
  reg.receive(poll_reply(14, {2, 0, 0, 1}), t);
  auto nodes = reg.discovered_nodes(t);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].ip, "10.0.0.10");
  EXPECT_EQ(nodes[1].ip, "10.0.0.2");
  EXPECT_EQ(nodes[2].ip, "2.0.0.1");
  EXPECT_EQ(nodes[0].short_name, "second");

  reg.set_ignored({"10.0.0.99"});
  EXPECT_FALSE(reg.receive(poll_reply(14, {10, 0, 0, 99}), t));
  // Setting the list replaces the previous one, so an empty list lets the address in again.
  reg.set_ignored({});
  EXPECT_TRUE(reg.receive(poll_reply(14, {10, 0, 0, 99}), t));

  EXPECT_EQ(json::dump_compact(json::write_value(reg.discovered_nodes(t)[0])),
            R"({"ip":"10.0.0.10","shortName":"second","longName":"","outputs":[]})");
}

TEST(NodeRegistry, ForgedRepliesCannotGrowItWithoutBound) {
  NodeRegistry reg(UdpSocket(), false);
  const MonoTime t = MonoTime() + hours(1);
  auto from = [](std::size_t i) {
    return poll_reply(14, {10, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
                           static_cast<std::uint8_t>(i)});
  };
  for (std::size_t i = 0; i < 5000; ++i) reg.receive(from(i), t);
  EXPECT_EQ(reg.size(), NodeRegistry::kMaxNodes);
  EXPECT_TRUE(reg.receive(from(3), t + seconds(1))) << "a known address is always updated";
  // Once they are stale, a new address clears them.
  EXPECT_TRUE(reg.receive(from(9999), t + seconds(15)));
  // The entries from t are exactly 15 s old by then and expire, while the refreshed one is 14 s
  // old and stays.
  EXPECT_EQ(reg.size(), 2u);  // the one refreshed at t + 1 s and the new one
}

// One host forging replies from 1,024 addresses must not keep a real node
// out: a new address takes the place of the entry heard from longest ago.
TEST(NodeRegistry, WhenFullANewNodeReplacesTheOneHeardLongestAgo) {
  NodeRegistry reg(UdpSocket(), false);
  const MonoTime t = MonoTime() + hours(1);
  auto forged = [](std::size_t i) {
    return poll_reply(14, {10, 9, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
  };
  auto has = [&](const std::string& ip, MonoTime now) {
    for (const auto& n : reg.discovered_nodes(now))
      if (n.ip == ip) return true;
    return false;
  };
  for (std::size_t i = 0; i < NodeRegistry::kMaxNodes; ++i) reg.receive(forged(i), t + milliseconds(i));
  ASSERT_EQ(reg.size(), NodeRegistry::kMaxNodes);
  EXPECT_TRUE(reg.receive(forged(0), t + seconds(2))) << "10.9.0.0 is now the freshest";

  const MonoTime later = t + seconds(3);
  Bytes real = poll_reply(100, {192, 168, 1, 50});
  put_text(real, 26, "Vrai noeud");
  EXPECT_TRUE(reg.receive(real, later));
  EXPECT_EQ(reg.size(), NodeRegistry::kMaxNodes);
  EXPECT_TRUE(has("192.168.1.50", later));
  EXPECT_FALSE(has("10.9.0.1", later)) << "the oldest entry made room";
  EXPECT_TRUE(has("10.9.0.0", later));
  EXPECT_TRUE(has("10.9.0.2", later));

  // The flood goes on: every new forged address evicts the oldest forged one,
  // and the real node, heard last, stays listed until a thousand came after it.
  for (std::size_t i = 0; i < 500; ++i) reg.receive(forged(2000 + i), later + milliseconds(1 + i));
  // The 500 addresses start at index 2000 and so are all new. Each takes the place of an older
  // forged entry, and more than 500 of those were heard before the real node.
  EXPECT_EQ(reg.size(), NodeRegistry::kMaxNodes);
  EXPECT_TRUE(has("192.168.1.50", later + seconds(1)));
}

TEST(Ipv4, StrictDottedDecimal) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"192.168.1.20", 0xC0A80114u}, {"0.0.0.0", 0u}, {"255.255.255.255", 0xFFFFFFFFu},
      {"192.168.1.300", std::nullopt}, {"01.2.3.4", std::nullopt}, {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt}, {"1.2.3.4 ", std::nullopt}, {"", std::nullopt},
      {"a.b.c.d", std::nullopt}, {"1..2.3", std::nullopt}, {"0001.2.3.4", std::nullopt},
      {"+1.2.3.4", std::nullopt}, {"10.0.0.1x", std::nullopt}, {"localhost", std::nullopt},
  };
  // The parser does not trim: the case with a trailing space is refused, so callers that accept
  // padded input must strip it first.
  for (const Case& c : cases) EXPECT_EQ(parse_ipv4(c.text), c.value) << c.text;
  // 0xC0, 0xA8, 0x01 and 0x14 are 192, 168, 1 and 20: the first octet is the highest byte of the
  // value.
  EXPECT_EQ(ipv4_text(0xC0A80114u), "192.168.1.20");
  EXPECT_EQ(endpoint_text({0x7F000001u, 6454}), "127.0.0.1:6454");
}

TEST(PollTargets, UnicastNodesOnly) {
  auto n = [](std::string ip, NodeMode mode, bool enabled, std::uint16_t port) {
    NodeConfig c;
    c.id = ip;
    c.name = "x";
    c.ip = std::move(ip);
    c.mode = mode;
    c.enabled = enabled;
    c.port = port;
    return c;
  };
  std::vector<NodeConfig> nodes = {n("  192.168.1.50  ", NodeMode::Unicast, false, 7000),
                                   n("lights.local", NodeMode::Unicast, true, 6454),
                                   n("", NodeMode::Unicast, true, 6454),
                                   n("10.0.0.1", NodeMode::Broadcast, true, 6454),
                                   n("10.0.0.2", NodeMode::Unicast, true, 6454)};
  auto targets = unicast_poll_targets(nodes);
  // The host name, the empty address and the broadcast node are dropped. The disabled node stays,
  // with its address trimmed and its own port, and the config order is kept.
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], (Ipv4Endpoint{0xC0A80132u, 7000}));
  EXPECT_EQ(targets[1], (Ipv4Endpoint{0x0A000002u, 6454}));

  std::vector<NetworkInterface> ifs = {{"eth0", "10.1.2.3", "255.0.0.0", "10.255.255.255"},
                                       {"wlan0", "192.168.1.30", "255.255.255.0", "192.168.1.255"}};
  auto dest = poll_destinations(ifs, targets);
  std::vector<std::string> text;
  for (auto& d : dest) text.push_back(endpoint_text(d));
  EXPECT_EQ(text, (std::vector<std::string>{"2.255.255.255:6454", "10.0.0.2:6454", "10.255.255.255:6454",
                                            "192.168.1.50:7000", "192.168.1.255:6454",
                                            "255.255.255.255:6454"}));
}

TEST(TestPatterns, Bytes) {
  std::vector<Universe> f(8);
  // The length of the span decides how many universes are written; the others in f are left alone.
  pattern_frames(TestPattern::White, 0.0f, 1.0f, std::span(f).first(1));
  EXPECT_EQ(f[0][0], 128);
  EXPECT_EQ(f[0][509], 128);
  EXPECT_EQ(f[0][510], 0);
  EXPECT_EQ(f[0][511], 0);
  pattern_frames(TestPattern::White, 0.0f, 0.0f, std::span(f).first(1));
  EXPECT_EQ(std::count(f[0].begin(), f[0].end(), 0), 512) << "blackout";

  pattern_frames(TestPattern::Rainbow, 0.0f, 1.0f, std::span(f).first(1));
  auto px = [&](std::size_t u, std::size_t k) {
    return std::array<int, 3>{f[u][3 * k], f[u][3 * k + 1], f[u][3 * k + 2]};
  };
  EXPECT_EQ(px(0, 0), (std::array<int, 3>{255, 0, 0}));
  // Eight pixels go from red to yellow and eight more to green, 60 degrees of hue each time, which
  // fits a full turn every 48 pixels.
  EXPECT_EQ(px(0, 8), (std::array<int, 3>{255, 255, 0}));
  EXPECT_EQ(px(0, 16), (std::array<int, 3>{0, 255, 0}));

  pattern_frames(TestPattern::Rgb, 4.2f, 1.0f, std::span(f).first(2));
  // Both RGB checks fit one colour a second: 4 mod 3 = 1 is green, and at 5.0 s 5 mod 3 = 2 is
  // blue. At half master 255 gives 127.5, rounded up to 128.
  EXPECT_EQ(px(0, 0), (std::array<int, 3>{0, 255, 0}));
  // Pixel 169 is the last whole one in a universe, and the second universe must show the same
  // colour.
  EXPECT_EQ(px(1, 169), (std::array<int, 3>{0, 255, 0}));
  pattern_frames(TestPattern::Rgb, 5.0f, 0.5f, std::span(f).first(1));
  EXPECT_EQ(px(0, 3), (std::array<int, 3>{0, 0, 128}));

  pattern_frames(TestPattern::Chase, 0.0f, 1.0f, f);
  for (std::size_t u = 0; u < 8; ++u) {
    int lit = static_cast<int>(std::count(f[u].begin(), f[u].end(), 255));
    // Three slots at 255 are one white pixel. It repeats every four universes, so of the eight
    // only 0 and 4 have one.
    EXPECT_EQ(lit, (u == 0 || u == 4) ? 3 : 0) << u;
  }
  EXPECT_EQ(px(4, 0), (std::array<int, 3>{255, 255, 255}));
  pattern_frames(TestPattern::Chase, 1.0f, 1.0f, std::span(f).first(1));  // 12 pixels on
  EXPECT_EQ(px(0, 12), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(px(0, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST(TestPatterns, SetTestAndWords) {
  std::map<std::string, TestPattern> tests;
  set_test(tests, "tubes", TestPattern::Rgb);
  set_test(tests, "tubes", TestPattern::Chase);
  EXPECT_EQ(tests.at("tubes"), TestPattern::Chase);
  // Clearing a test that was never set must neither fail nor add an entry.
  set_test(tests, "none", std::nullopt);
  EXPECT_EQ(tests.size(), 1u);
  set_test(tests, "tubes", std::nullopt);
  EXPECT_TRUE(tests.empty());

  json::ReadError err;
  EXPECT_EQ(json::read<TestPattern>(json::Json("white"), err), TestPattern::White);
  // A pattern may come as a bare word or as an object with the word as its key; both forms must
  // read the same.
  EXPECT_EQ(json::read<TestPattern>(json::Json::parse(R"({"chase":null})"), err), TestPattern::Chase);
  EXPECT_FALSE(json::read<TestPattern>(json::Json("blue"), err));

  Engine e;
  // An instant before the engine's epoch gives 0 rather than a negative time.
  EXPECT_EQ(pattern_time(e, e.epoch - seconds(1)), 0.0f);
  EXPECT_FLOAT_EQ(pattern_time(e, e.epoch + milliseconds(4200)), 4.2f);
  // A master above 1 is limited to 1, and blackout then forces 0 whatever the master says.
  e.master = 1.7f;
  EXPECT_EQ(grand_master(e), 1.0f);
  e.blackout = true;
  EXPECT_EQ(grand_master(e), 0.0f);
}

TEST(FramePacer, AbsoluteDeadlinesWithoutCatchUp) {
  const MonoTime t0 = MonoTime() + hours(1);
  const auto p = milliseconds(20);
  FramePacer pacer(t0);
  EXPECT_EQ(pacer.next(t0 + milliseconds(3), p), t0 + milliseconds(20));
  // The deadline is counted from the previous one, t0 + 20 ms, and not from the late call at 25
  // ms, which would give 45.
  EXPECT_EQ(pacer.next(t0 + milliseconds(25), p), t0 + milliseconds(40)) << "no drift from late wake-ups";
  // A 100 ms overrun: the next frame starts at once and the pace restarts from there.
  EXPECT_EQ(pacer.next(t0 + milliseconds(140), p), t0 + milliseconds(140));
  // The 140 ms restart is the new base, so the next frame is due at 160.
  EXPECT_EQ(pacer.next(t0 + milliseconds(141), p), t0 + milliseconds(160));
  // Rates are held between 1 and 50: 60 is treated as 50 and gives 20 ms, and 0 is treated as 1
  // and gives a full second instead of a division by zero.
  EXPECT_EQ(FramePacer::period_for(60), milliseconds(20));
  EXPECT_EQ(FramePacer::period_for(0), seconds(1));
  EXPECT_EQ(FramePacer::period_for(40), milliseconds(25));
}

TEST(NodeStatusJson, KeysInOrder) {
  std::vector<NodeStatus> s(2);
  // 39.5 has an exact binary form, so the float prints without stray digits.
  s[0] = {"lumieres", OutputState::Sending, "Envoi vers 10.0.0.1:6454", 39.5f, std::string("Node")};
  s[1] = {"tubes", OutputState::Unconfigured, "Renseigner l'adresse IP du boîtier", 0.0f, std::nullopt};
  // Comparing the text and not the parsed values also fixes the key order, the decimal in 0.0 and
  // the null written when no node was detected.
  EXPECT_EQ(json::dump_compact(node_status_json(s)),
            R"([{"id":"lumieres","state":"sending","message":"Envoi vers 10.0.0.1:6454","fps":39.5,"detected":"Node"},)"
            R"({"id":"tubes","state":"unconfigured","message":"Renseigner l'adresse IP du boîtier","fps":0.0,"detected":null}])");
}
