// Output settings: the Art-Net nodes, the frame rate of the frame loop and
// the USB DMX interface. Stored as artnet.json, keys in declaration order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// Highest program universe and highest Art-Net port-address a node may use.
inline constexpr std::uint32_t kMaxProgramUniverse = 64;
inline constexpr std::uint32_t kMaxArtNetUniverse = 32767;

// Outcome of check_artnet_config: the first error, or the warnings.
struct ArtNetCheck {
  std::string error;  // empty when the settings pass
  std::vector<std::string> warnings;
  bool ok() const { return error.empty(); }
};

// Checks frame rate, node names, universe ranges and ids (first failure
// wins), then lists the overlaps between enabled nodes. Pure: no lock.
ArtNetCheck check_artnet_config(const ArtNetConfig& config);

// Reads the text of artnet.json: one JSON value (white space around it) that
// is an ArtNetConfig in object or array form. Checks nothing beyond the
// reading rules; on failure sets `error` (when given) and returns nothing.
std::optional<ArtNetConfig> parse_artnet_config(std::string_view text, std::string* error = nullptr);

// The settings as artnet.json holds them: keys in declaration order,
// two-space indent, no newline at the end.
std::string artnet_config_file_text(const ArtNetConfig& config);

// The settings as get_artnet_config replies them: same order, compact.
std::string artnet_config_compact_text(const ArtNetConfig& config);

// The start-up rule: no path -> defaults; a file that cannot be read, is not
// UTF-8, does not parse as an ArtNetConfig or fails the check -> defaults,
// silently. The file is never written here.
ArtNetConfig load_artnet_config(const std::optional<std::filesystem::path>& artnet_path);

// Writes artnet.json atomically (folder created first). On failure returns
// the system's error text, nothing added.
std::optional<std::string> save_artnet_config(const std::filesystem::path& artnet_path,
                                              const ArtNetConfig& config);

// The settings as every thread shares them, behind their own mutex; readers
// copy what they need and release it.
struct SharedArtNetConfig {
  std::mutex mutex;
  ArtNetConfig config;
};
using ArtNetConfigPtr = std::shared_ptr<SharedArtNetConfig>;

// A deep copy taken under the settings mutex.
ArtNetConfig clone_artnet_config(SharedArtNetConfig& shared);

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
