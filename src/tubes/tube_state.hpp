// The LED tube settings in force, their application to the engine, and the
// bodies of the tube commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/outcome.hpp"
#include "engine/engine.hpp"
#include "tubes/tube_config.hpp"
#include "tubes/tube_output.hpp"

namespace brivane {

// The settings as last accepted (AppState.tubes_state); the LED maps and the
// running test live in the outputs' state.
struct TubesState {
  std::mutex mutex;
  TubesConfig config;
};

// Replaces the tube settings in force, LED slots, gamma table and picture
// points together; ends an "identify" test whose tube no longer exists. The
// caller holds the outputs lock and has checked the settings.
void rebuild_tube_maps(TubeOutput& tubes, TubesConfig settings);

// get_tubes_config: the settings in force, compact JSON.
Outcome get_tubes_config(TubesState& state);
// check_tubes: the TubeCheck, or the validation message. No state.
Outcome check_tubes(const TubesConfig& config);
// generate_tubes: the generated table. No state.
Outcome generate_tubes(const Generator& generator, std::uint32_t px_per_universe);
// set_tubes_config: check, apply to the live tubes, replace the state, save
// tubes.json when a path is known; the TubeCheck, or the validation message
// or the system's text of a failed save (the settings then stay applied).
Outcome set_tubes_config(LiveTubes live, TubesState& state,
                         const std::optional<std::filesystem::path>& tubes_path, const TubesConfig& config);
// set_tube_test: starts `test` at `now` (restarting its timing), or ends the
// running test when nothing is given. The caller holds the outputs lock.
void set_tube_test(TubeOutput& tubes, const std::optional<TubeTest>& test, MonoTime now = MonoClock::now());
// tube_preview: the red, green and blue bytes of every LED, raw. Takes the
// engine lock, then the outputs lock.
std::vector<std::uint8_t> tube_preview(SharedEngine& engine, LiveTubes live);

}  // namespace brivane
