/*
 * Supplies, checks, reads and writes the output settings, with no state of its own. Text from disk
 * goes through parsing, then the check, and a failure at either step makes loading fall back to
 * the built-in defaults. Saving turns the settings into text and replaces the file atomically,
 * without running the check. Settings shared between threads are copied out under their mutex, so
 * the other functions work on plain values.
 */
#include "config/output_settings.hpp"

#include "base/atomic_file.hpp"
#include "base/text_trim.hpp"
#include "json/json.hpp"

namespace brivane {

// The program ranges follow each other: universes 1 to 2, then 3 to 21. Both nodes keep
// artnet_start 0 and unicast mode, so these settings pass the check with no warning.
ArtNetConfig default_artnet_config() {
  ArtNetConfig c;
  c.fps = 40;
  NodeConfig lights;
  lights.id = "lumieres";
  lights.name = "Lumières";
  lights.universe_start = 1;
  lights.universe_count = 2;
  NodeConfig tubes;
  tubes.id = "tubes";
  tubes.name = "Tubes LED";
  tubes.universe_start = 3;
  tubes.universe_count = 19;
  c.nodes = {lights, tubes};
  return c;
}

namespace {

std::string quoted(const std::string& name) { return "« " + name + " »"; }

// Half-open ranges [a, a + n) and [b, b + m), computed without wrap-around.
bool ranges_overlap(std::uint64_t a, std::uint64_t n, std::uint64_t b, std::uint64_t m) {
  // With [1, 3) and [3, 22), 3 < 3 is false, so ranges that merely touch do not overlap. Callers
  // pass 32-bit values widened to 64 bits, so the sums cannot wrap.
  return a < b + m && b < a + n;
}

}  // namespace

ArtNetCheck check_artnet_config(const ArtNetConfig& config) {
  ArtNetCheck out;
  if (config.fps == 0 || config.fps > 50) {
    out.error = "La fréquence d'envoi doit être entre 1 et 50 trames par seconde";
    return out;
  }
  for (std::size_t i = 0; i < config.nodes.size(); ++i) {
    const NodeConfig& n = config.nodes[i];
    if (trim_unicode_space(n.name).empty()) {
      out.error = "Chaque boîtier doit avoir un nom";
      return out;
    }
    if (n.universe_start == 0 || n.universe_count == 0) {
      out.error = quoted(n.name) + " : au moins un univers, à partir de 1";
      return out;
    }
    // Start 3 with count 19 ends at 21. The sum is made in 64 bits so that a huge start cannot
    // wrap round to a small, acceptable number.
    std::uint64_t last = std::uint64_t{n.universe_start} + n.universe_count - 1;
    if (last > kMaxProgramUniverse) {
      out.error = quoted(n.name) + " : le logiciel gère les univers 1 à " + std::to_string(kMaxProgramUniverse);
      return out;
    }
    // Art-Net numbering may start at 0, so only the end is checked. The count is at least 1 here,
    // which keeps the subtraction from going below zero.
    std::uint64_t last_artnet = std::uint64_t{n.artnet_start} + n.universe_count - 1;
    if (last_artnet > kMaxArtNetUniverse) {
      out.error = quoted(n.name) + " : l'univers Art-Net dépasse " + std::to_string(kMaxArtNetUniverse);
      return out;
    }
    // Looking only at earlier nodes compares each pair once; disabled nodes count too.
    for (std::size_t j = 0; j < i; ++j) {
      if (config.nodes[j].id == n.id) {
        out.error = "Identifiant de boîtier en double : " + n.id;
        return out;
      }
    }
  }
  // The pointers refer into config.nodes, which stays unchanged for the whole call.
  std::vector<const NodeConfig*> enabled;
  for (const NodeConfig& n : config.nodes)
    if (n.enabled) enabled.push_back(&n);
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    for (std::size_t j = i + 1; j < enabled.size(); ++j) {
      const NodeConfig& a = *enabled[i];
      const NodeConfig& b = *enabled[j];
      if (ranges_overlap(a.universe_start, a.universe_count, b.universe_start, b.universe_count))
        out.warnings.push_back(quoted(a.name) + " et " + quoted(b.name) +
                               " reçoivent les mêmes univers du logiciel");
      // Two unicast nodes may share Art-Net numbers without a warning; one broadcasting node is
      // enough to raise it.
      if (ranges_overlap(a.artnet_start, a.universe_count, b.artnet_start, b.universe_count) &&
          (a.mode == NodeMode::Broadcast || b.mode == NodeMode::Broadcast))
        out.warnings.push_back(quoted(a.name) + " et " + quoted(b.name) +
                               " utilisent les mêmes univers Art-Net en diffusion : chaque boîtier "
                               "recevra aussi les trames de l'autre");
    }
  }
  return out;
}

std::optional<ArtNetConfig> parse_artnet_config(std::string_view text, std::string* error) {
  // The record nests four levels deep; deeper text can only be inside
  // ignored keys, and a small bound keeps a hostile file cheap.
  json::ParseLimits limits;
  limits.max_depth = 64;
  std::string parse_error;
  auto value = json::parse(text, &parse_error, limits);
  if (!value) {
    if (error) *error = parse_error;
    return std::nullopt;
  }
  json::ReadError err;
  auto config = json::read<ArtNetConfig>(*value, err);
  if (!config && error) *error = err.text();
  return config;
}

std::string artnet_config_file_text(const ArtNetConfig& config) {
  return json::dump_pretty(json::write_value(config));
}

std::string artnet_config_compact_text(const ArtNetConfig& config) {
  return json::dump_compact(json::write_value(config));
}

ArtNetConfig load_artnet_config(const std::optional<std::filesystem::path>& artnet_path) {
  if (!artnet_path) return default_artnet_config();
  auto text = read_regular_file(*artnet_path, nullptr);
  if (!text || !json::is_valid_utf8(*text)) return default_artnet_config();
  auto config = parse_artnet_config(*text);
  // Overlap warnings leave ok() true, so a file that only has warnings is still used.
  if (!config || !check_artnet_config(*config).ok()) return default_artnet_config();
  return std::move(*config);
}

// Settings that fail check_artnet_config can be written here, but the next load would replace them
// with the defaults.
std::optional<std::string> save_artnet_config(const std::filesystem::path& artnet_path,
                                              const ArtNetConfig& config) {
  if (auto err = write_file_atomically(artnet_path, artnet_config_file_text(config)))
    return err->system_text;
  return std::nullopt;
}

ArtNetConfig clone_artnet_config(SharedArtNetConfig& shared) {
  // The returned copy is built before the lock is released, so it cannot mix two updates.
  std::lock_guard lock(shared.mutex);
  return shared.config;
}

}  // namespace brivane
