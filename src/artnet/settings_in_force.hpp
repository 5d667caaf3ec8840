// The output-settings commands, as plain functions over the parts of the
// application state they use. They live beside the frame loop because a
// new node list ends the test patterns of the nodes it no longer holds.
#pragma once

#include <filesystem>
#include <optional>

#include "artnet/output_state.hpp"
#include "base/outcome.hpp"
#include "config/output_settings.hpp"

namespace brivane {

// set_artnet_config: checks the settings (reply: the warnings as a JSON list
// of strings; error: the check's text, nothing changed), drops the test
// patterns of node ids the new settings lack, puts the settings in force and,
// when `artnet_path` is given, writes artnet.json (error: the system's text;
// the new settings stay in force). Takes the outputs lock, then the settings
// lock, never both.
Outcome set_artnet_config(const ArtNetConfig& config, SharedArtNetConfig& settings,
                          SharedOutputs& outputs,
                          const std::optional<std::filesystem::path>& artnet_path);

// get_artnet_config: the settings in force, compact, keys in declaration order.
Outcome get_artnet_config(SharedArtNetConfig& settings);

}  // namespace brivane
