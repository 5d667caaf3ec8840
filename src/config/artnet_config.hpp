// Output settings: the Art-Net nodes, the frame rate of the frame loop and
// the USB DMX interface. Stored as artnet.json, keys in declaration order.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace brivane {

enum class NodeMode : std::uint8_t { Unicast, Broadcast };
enum class UsbKind : std::uint8_t { Auto, OpenDmx, Pro };

struct NodeConfig {
  std::string id;
  std::string name;
  bool enabled = true;
  NodeMode mode = NodeMode::Unicast;
  std::string ip;
  std::string broadcast;
  std::uint32_t universe_start = 0;
  std::uint32_t universe_count = 0;
  std::uint32_t artnet_start = 0;
  std::uint16_t port = 6454;
};

struct UsbConfig {
  bool enabled = true;
  std::string port;  // empty: automatic choice
  UsbKind kind = UsbKind::Auto;
  std::uint32_t universe = 1;  // 0 or above 64 sends zeros
};

struct ArtNetConfig {
  std::uint32_t fps = 40;
  std::vector<NodeConfig> nodes;
  UsbConfig usb;
};

ArtNetConfig default_artnet_config();

// The settings as every thread shares them, behind their own mutex; readers
// copy what they need and release it.
struct SharedArtNetConfig {
  std::mutex mutex;
  ArtNetConfig config;
};
using ArtNetConfigPtr = std::shared_ptr<SharedArtNetConfig>;

// The live state of one output, as its word.
enum class OutputState : std::uint8_t { Off, Unconfigured, Sending, Error };

}  // namespace brivane

namespace brivane::json {

template <>
struct EnumWords<NodeMode> {
  static constexpr std::array<std::string_view, 2> words = {"unicast", "broadcast"};
};
template <>
struct EnumWords<UsbKind> {
  static constexpr std::array<std::string_view, 3> words = {"auto", "openDmx", "pro"};
};
template <>
struct EnumWords<OutputState> {
  static constexpr std::array<std::string_view, 4> words = {"off", "unconfigured", "sending", "error"};
};

template <>
struct RecordFields<NodeConfig> {
  static constexpr auto fields = std::make_tuple(
      req("id", &NodeConfig::id), req("name", &NodeConfig::name), opt("enabled", &NodeConfig::enabled),
      req("mode", &NodeConfig::mode), opt("ip", &NodeConfig::ip),
      opt("broadcast", &NodeConfig::broadcast), req("universeStart", &NodeConfig::universe_start),
      req("universeCount", &NodeConfig::universe_count),
      req("artnetStart", &NodeConfig::artnet_start), opt("port", &NodeConfig::port));
};
template <>
struct RecordFields<UsbConfig> {
  static constexpr auto fields = std::make_tuple(
      opt("enabled", &UsbConfig::enabled), opt("port", &UsbConfig::port),
      opt("kind", &UsbConfig::kind), opt("universe", &UsbConfig::universe));
};
template <>
struct RecordFields<ArtNetConfig> {
  static constexpr auto fields = std::make_tuple(
      opt("fps", &ArtNetConfig::fps), req("nodes", &ArtNetConfig::nodes), opt("usb", &ArtNetConfig::usb));
};

}  // namespace brivane::json
