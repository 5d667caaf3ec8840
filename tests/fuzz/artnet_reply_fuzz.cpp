// ArtPollReply packets from anyone on the network, and the registry they
// fill. Every reply the parser accepts from an address that is not ignored
// must be listed right after, even when forged replies filled the registry.
#include <chrono>
#include <vector>

#include "artnet/node_registry.hpp"
#include "base/text_trim.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace std::chrono;

namespace {

bool listed(const NodeRegistry& reg, const std::string& ip, MonoTime now) {
  for (const auto& n : reg.discovered_nodes(now))
    if (n.ip == ip) return true;
  return false;
}

std::vector<std::uint8_t> forged_reply(std::size_t i) {
  std::vector<std::uint8_t> d(14, 0);
  const char id[] = "Art-Net";
  std::copy(id, id + 8, d.begin());
  d[8] = 0x00;
  d[9] = 0x21;
  d[10] = 10;
  d[11] = 77;
  d[12] = static_cast<std::uint8_t>(i >> 8);
  d[13] = static_cast<std::uint8_t>(i);
  return d;
}

}  // namespace

// Input: one byte of flags (bit 0: fill the registry with forged nodes
// first; bit 1: ignore 10.0.0.1), then datagrams, each as a time step in
// tenths of a second, a 16-bit length (low byte first) and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  NodeRegistry reg(UdpSocket(), false);
  MonoTime now = MonoTime() + hours(1);
  const std::uint8_t flags = in.byte();
  if (flags & 1)
    for (std::size_t i = 0; i < NodeRegistry::kMaxNodes; ++i) reg.receive(forged_reply(i), now);
  if (flags & 2) reg.set_ignored({"10.0.0.1"});

  while (!in.empty()) {
    now += milliseconds(100) * in.byte();
    const std::size_t length = in.u16() % 1500;
    const std::string_view bytes = in.take(length);
    const std::span<const std::uint8_t> datagram(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

    auto reply = parse_poll_reply(datagram);
    if (reply) {
      FUZZ_CHECK(reply->outputs.size() <= 4);
      for (const std::string* name : {&reply->short_name, &reply->long_name}) {
        FUZZ_CHECK(json::is_valid_utf8(*name));
        FUZZ_CHECK(trim_unicode_space(*name).size() == name->size());
      }
    }
    const bool registered = reg.receive(datagram, now);
    FUZZ_CHECK(registered == (reply && !((flags & 2) && reply->ip == "10.0.0.1")));
    if (registered) FUZZ_CHECK(listed(reg, reply->ip, now));
    FUZZ_CHECK(reg.size() <= NodeRegistry::kMaxNodes);
  }
  const std::string report = json::dump_compact(json::write_value(reg.discovered_nodes(now)));
  FUZZ_CHECK(json::parse(report).has_value());
  return 0;
}
