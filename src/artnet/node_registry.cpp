/*
 * Keeps a map of nodes keyed by the IP text inside each reply, not by the address the datagram
 * came from. receive parses first, then consults the ignore list, then updates the map, so bytes
 * that do not parse take no lock. The two mutexes are held one after the other and never nested.
 * Stale entries may stay in the map until a new address arrives; discovered_nodes filters them out
 * when reading.
 */
#include "artnet/node_registry.hpp"

#include <algorithm>

#include "artnet/artnet_packets.hpp"
#include "base/text_trim.hpp"
#include "json/json.hpp"

namespace brivane {

namespace {

// Text of bytes [s, e): cut at the first zero byte, invalid UTF-8 replaced,
// white space trimmed; empty when the datagram ends before s.
std::string name_field(std::span<const std::uint8_t> d, std::size_t s, std::size_t e) {
  // A size equal to s passes and gives an empty name; with a smaller one, data() + s would point
  // beyond the datagram.
  if (d.size() < s) return {};
  std::size_t end = std::min(e, d.size());
  std::size_t stop = s;
  while (stop < end && d[stop] != 0) ++stop;
  std::string_view raw(reinterpret_cast<const char*>(d.data() + s), stop - s);
  std::string valid = json::to_valid_utf8(raw);
  return std::string(trim_unicode_space(valid));
}

}  // namespace

std::optional<PollReply> parse_poll_reply(std::span<const std::uint8_t> d) {
  namespace r = artnet::reply;
  if (d.size() < r::kMinSize || !artnet::has_opcode(d, artnet::kOpPollReply)) return std::nullopt;
  PollReply out;
  out.ip = std::to_string(d[r::kIp]) + "." + std::to_string(d[r::kIp + 1]) + "." +
           std::to_string(d[r::kIp + 2]) + "." + std::to_string(d[r::kIp + 3]);
  if (d.size() >= r::kPortsEnd) {
    // The count comes from the datagram, so it is capped before it serves as a bound for the
    // per-port indexes below.
    std::size_t ports = std::min<std::size_t>(d[r::kNumPortsLo], r::kMaxPorts);
    // Net switch 1, sub switch 2 and an output switch of 3 give 0x0100 | 0x0020 | 0x03 = 0x0123;
    // the masks keep the result within 15 bits.
    std::uint16_t high = static_cast<std::uint16_t>(((d[r::kNetSwitch] << 8) & 0x7F00) |
                                                    ((d[r::kSubSwitch] << 4) & 0xF0));
    for (std::size_t i = 0; i < ports; ++i)
      if (d[r::kPortTypes + i] & r::kPortCanOutput)
        out.outputs.push_back(static_cast<std::uint16_t>(high | (d[r::kSwOut + i] & 0x0F)));
  }
  out.short_name = name_field(d, r::kShortName, r::kShortNameEnd);
  out.long_name = name_field(d, r::kLongName, r::kLongNameEnd);
  return out;
}

bool NodeRegistry::receive(std::span<const std::uint8_t> datagram, MonoTime now) {
  auto reply = parse_poll_reply(datagram);
  if (!reply) return false;
  {
    std::lock_guard lock(ignored_mutex_);
    if (std::find(ignored_.begin(), ignored_.end(), reply->ip) != ignored_.end()) return false;
  }
  std::lock_guard lock(nodes_mutex_);
  auto it = nodes_.find(reply->ip);
  if (it == nodes_.end()) {
    // The sweep runs only for a new address, so refreshing a known node costs one lookup. It must
    // come before the size check, or a live node could be evicted while stale ones remain.
    std::erase_if(nodes_, [&](const auto& e) { return !fresh(e.second.last_seen, now); });
    if (nodes_.size() >= kMaxNodes) {
      // Still full: the entry heard from longest ago makes room, so replies
      // forged from many addresses cannot keep a real node out for good.
      auto oldest = std::min_element(nodes_.begin(), nodes_.end(), [](const auto& a, const auto& b) {
        return a.second.last_seen < b.second.last_seen;
      });
      nodes_.erase(oldest);
    }
    // Only the ip is moved out here; the other members of reply are still intact for the
    // assignment below.
    it = nodes_.emplace(std::move(reply->ip), Entry{}).first;
  }
  it->second = Entry{std::move(reply->short_name), std::move(reply->long_name), std::move(reply->outputs), now};
  return true;
}

std::vector<ArtNode> NodeRegistry::discovered_nodes(MonoTime now) const {
  std::vector<ArtNode> out;
  std::lock_guard lock(nodes_mutex_);
  for (const auto& [ip, e] : nodes_)
    if (fresh(e.last_seen, now)) out.push_back({ip, e.short_name, e.long_name, e.outputs});
  return out;
}

// Affects later replies only: an entry already registered under one of these addresses stays
// listed until it goes stale or is evicted.
void NodeRegistry::set_ignored(std::vector<std::string> addresses) {
  std::lock_guard lock(ignored_mutex_);
  ignored_ = std::move(addresses);
}

std::size_t NodeRegistry::size() const {
  std::lock_guard lock(nodes_mutex_);
  return nodes_.size();
}

}  // namespace brivane
