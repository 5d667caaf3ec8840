/*
 * Applies new settings in a fixed sequence: check, end orphaned tests, publish, save, reply. A
 * failed save returns its error in place of the warnings.
 */
#include "artnet/settings_in_force.hpp"

#include <set>

#include "json/json.hpp"

namespace brivane {

Outcome set_artnet_config(const ArtNetConfig& config, SharedArtNetConfig& settings,
                          SharedOutputs& outputs, const std::optional<std::filesystem::path>& artnet_path) {
  ArtNetCheck check = check_artnet_config(config);
  if (!check.ok()) return Outcome::failure(check.error);
  {
    std::set<std::string> ids;
    // The id set is built before locking, so the outputs lock covers only the erasure.
    for (const NodeConfig& n : config.nodes) ids.insert(n.id);
    std::lock_guard lock(outputs.mutex);
    std::erase_if(outputs.state.tests, [&](const auto& entry) { return !ids.contains(entry.first); });
  }
  {
    std::lock_guard lock(settings.mutex);
    settings.config = config;
  }
  // Writing happens after the settings lock is released, so a slow disk does not hold up readers
  // of the settings.
  if (artnet_path) {
    if (auto err = save_artnet_config(*artnet_path, config)) return Outcome::failure(*err);
  }
  json::Json warnings = json::Json::array();
  for (const std::string& w : check.warnings) warnings.push_back(w);
  return Outcome::value(json::dump_compact(warnings));
}

Outcome get_artnet_config(SharedArtNetConfig& settings) {
  return Outcome::value(artnet_config_compact_text(clone_artnet_config(settings)));
}

}  // namespace brivane
