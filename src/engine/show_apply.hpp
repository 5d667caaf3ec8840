// The engine half of applying a show: the patch check and the rebuild of
// every engine part that depends on the show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace brivane {

// The first patched fixture outside universes 1..64 or past address 512, as
// the message shown to the user; nothing when the whole patch is usable.
// Fixtures at address 0 are not patched and are not tested.
std::optional<std::string> check_patch(const std::vector<FixtureOut>& fixtures);

// Replaces the patch, its per-channel flags and defaults, the aim data and
// the executors' cue lists and priorities; drops programmer values, fades and
// pulses of fixtures that left the patch. The caller holds the engine lock
// and has checked the patch.
void apply_show_to_engine(Engine& engine, std::vector<FixtureOut> fixtures,
                          const std::vector<ExecutorOut>& executors, const AimSetup& aim);

// The executor with this id, appended fresh when missing; nothing for id 0.
ExecutorState* find_or_add_executor(Engine& engine, std::uint8_t id);

}  // namespace brivane
