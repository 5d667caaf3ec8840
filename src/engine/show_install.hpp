// Installing a show in the engine: the patch check, the show prepared away
// from the engine lock, and the exchange that puts it in place.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/render.hpp"

namespace brivane {

// The first patched fixture outside universes 1..64 or past address 512, as
// the message shown to the user; nothing when the whole patch is usable.
// Fixtures at address 0 are not patched and are not tested.
std::optional<std::string> check_patch(const std::vector<FixtureOut>& fixtures);

// A show made ready for the engine without touching it: the patch, its
// derived maps, the aim data, the render layout and the executors' resolved
// cue lists. Built without the engine lock; installing it is an exchange.
// After installing, it holds what the engine let go, so dropping it after
// the lock is released keeps the freeing out of the lock too.
struct PreparedShow {
  std::vector<FixtureOut> fixtures;
  AttrTable<ChannelFlags> channel_flags;
  AttrTable<std::uint16_t> defaults;
  std::map<std::uint32_t, AimFixture> aims;
  std::map<std::uint16_t, std::array<float, 2>> points;
  std::vector<std::uint32_t> kept;  // every fixture id of the patch, sorted, once each
  // The first ExecutorOut of each id, in list order, with its cues resolved;
  // `all_ids` keeps every id of the list, duplicates included.
  struct Executor {
    std::uint8_t id = 0;
    std::int32_t priority = 0;
    std::vector<CueOut> cues;
    std::vector<ResolvedCue> resolved;
    bool taken = false;
  };
  std::vector<Executor> executors;
  std::vector<std::uint8_t> all_ids;
  PatchLayout layout;
  std::vector<std::optional<CueOut>> old_shown;
};

// Builds everything apply_show_to_engine puts in place. The patch has been checked.
PreparedShow prepare_show(std::vector<FixtureOut> fixtures, const std::vector<ExecutorOut>& executors,
                          const AimSetup& aim);

// Puts a prepared show in place: replaces the patch, its per-channel flags
// and defaults, the aim data and the executors' cue lists and priorities;
// drops programmer values, fades and pulses of fixtures that left the patch.
// The caller holds the engine lock. `show` is left holding the old tables.
void install_show(Engine& engine, PreparedShow& show);

// prepare_show then install_show, for a caller that holds the engine lock
// throughout (tests, benchmarks, start-up).
void apply_show_to_engine(Engine& engine, std::vector<FixtureOut> fixtures,
                          const std::vector<ExecutorOut>& executors, const AimSetup& aim);

// The executor with this id, appended fresh when missing; nothing for id 0.
ExecutorState* find_or_add_executor(Engine& engine, std::uint8_t id);

}  // namespace brivane
