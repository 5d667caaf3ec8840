// An independent reader of what the program sends: Wireshark's Art-Net
// dissector (tshark), capturing on loopback inside the private namespace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "artnet/discovery.hpp"
#include "artnet/output_loop.hpp"
#include "artnet/test_pattern.hpp"
#include "artnet_test_util.hpp"

using namespace brivane;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Tries the folders of PATH in their order and returns the first entry named tshark that may be
// executed. Without a PATH it looks in /usr/bin and /bin.
std::optional<fs::path> find_tshark() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path p = fs::path(dir) / "tshark";
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(part);
  // getline yields no empty last field, so it is added by hand: "a,b," gives "a", "b" and "".
  // Without it a line whose last column is blank would come out one field short.
  if (!line.empty() && line.back() == sep) out.push_back("");
  return out;
}

// Two lower-case digits per byte, high half first (0x5A gives "5a"), to compare with the
// udp.payload column.
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 0xF];
  }
  return out;
}

}  // namespace

TEST(TsharkPeer, DissectsArtDmxAndArtPoll) {
  auto tshark = find_tshark();
  if (!tshark) GTEST_SKIP() << "tshark is not installed: the independent Art-Net dissector check is skipped";
  REQUIRE_PRIVATE_NETWORK();

  artnet_test::Receiver rx;
  const std::uint16_t port = rx.port();
  // 3 frames of 2 universes make 6 ArtDmx packets, and the single ArtPoll makes 7.
  const int frames = 3, universes = 2, expected_packets = frames * universes + 1;
  fs::path err = fs::temp_directory_path() / ("brivane-tshark-" + std::to_string(::getpid()) + ".err");
  // tshark exits after the seventh packet, or after 20 seconds if some never come, so the read
  // further down always ends. Its messages go to a file because popen only pipes standard output.
  std::string cmd = tshark->string() + " -i lo -f 'udp dst port " + std::to_string(port) + "' -c " +
                    std::to_string(expected_packets) +
                    " -a duration:20 -T fields -E separator=, -e artnet.header.id -e artnet.header.opcode"
                    " -e artnet.header.protver -e artnet.output.sequence -e artnet.output.physical"
                    " -e artnet.output.universe -e artnet.output.length -e artnet.poll.talktome"
                    " -e udp.length -e udp.payload 2>" +
                    err.string();
  FILE* out = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(out);
  bool capturing = false;
  // Waits for tshark's own message, at most 200 times 50 ms, or 10 seconds.
  for (int i = 0; i < 200 && !capturing; ++i) {
    std::this_thread::sleep_for(milliseconds(50));
    std::ifstream e(err);
    std::stringstream ss;
    ss << e.rdbuf();
    capturing = ss.str().find("Capturing on") != std::string::npos;
  }
  if (!capturing) {
    ::pclose(out);
    FAIL() << "tshark did not start capturing on lo";
  }
  // A packet sent before the capture really listens would be missing from the count, hence this
  // extra margin.
  std::this_thread::sleep_for(milliseconds(300));

  auto config = std::make_shared<SharedArtNetConfig>();
  NodeConfig node;
  node.id = "n";
  node.name = "N";
  node.ip = "127.0.0.1";
  node.port = port;
  node.universe_start = 1;
  node.universe_count = universes;
  // 0x0123 is 291, so the two universes are 291 and 292. The two bytes differ, so a swapped order
  // would read as 0x2301, or 8961, and fail.
  node.artnet_start = 0x0123;
  config->config.nodes = {node};
  auto engine = std::make_shared<SharedEngine>();
  auto outputs = std::make_shared<SharedOutputs>();
  set_test(outputs->state.tests, "n", TestPattern::White);
  auto s = open_artnet_socket(0);
  ASSERT_TRUE(s);
  auto registry = std::make_shared<NodeRegistry>(std::move(s->socket), false);
  OutputLoop loop(OutputContext{config, registry, engine, outputs, std::make_shared<SharedNodeStatus>(), {}});
  // Frames are run by hand on this thread, which makes their number exact.
  for (int f = 0; f < frames; ++f) loop.run_frame();
  // The poll goes to the same port after the frames, so it passes the capture filter and is the
  // last line.
  start_poll_round(registry, {{0x7F000001u, port}}, {});

  std::vector<std::string> lines;
  char buf[4096];
  // Blocks until tshark exits and closes its end of the pipe.
  while (std::fgets(buf, sizeof buf, out)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  ::pclose(out);
  fs::remove(err);

  ASSERT_EQ(lines.size(), static_cast<std::size_t>(expected_packets));
  Universe white{};
  pattern_frames(TestPattern::White, 0.0f, 1.0f, std::span(&white, 1));
  for (int i = 0; i < frames * universes; ++i) {
    auto f = split(lines[i], ',');
    ASSERT_EQ(f.size(), 10u) << lines[i];
    EXPECT_EQ(f[0], "Art-Net");
    EXPECT_EQ(f[1], "0x5000");
    EXPECT_EQ(f[2], "14");
    // Packets 0 and 1 carry sequence 1, packets 2 and 3 carry 2, packets 4 and 5 carry 3.
    EXPECT_EQ(f[3], std::to_string(1 + i / universes)) << "one sequence number per frame";
    EXPECT_EQ(f[4], "0");
    EXPECT_EQ(f[5], std::to_string(0x0123 + i % universes));
    EXPECT_EQ(f[6], "512");
    // UDP's own 8-byte header plus 530, which is 18 bytes of Art-Net header and 512 slots.
    EXPECT_EQ(f[8], "538") << "530 bytes of payload";
    ASSERT_EQ(f[9].size(), 530u * 2);
    // Two digits per byte, so the slots start at character 36.
    EXPECT_EQ(f[9].substr(18 * 2), hex(white.data(), white.size())) << "the 512 slots as the peer reads them";
  }
  auto poll = split(lines.back(), ',');
  ASSERT_EQ(poll.size(), 10u) << lines.back();
  EXPECT_EQ(poll[1], "0x2000");
  EXPECT_EQ(poll[2], "14");
  EXPECT_EQ(poll[7], "0x02");
  // 8 bytes of UDP header and 14 of ArtPoll.
  EXPECT_EQ(poll[8], "22");
}
