// The one runtime state of the DMX engine, behind one mutex.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/change_signal.hpp"
#include "engine/attr_key.hpp"
#include "engine/render_state.hpp"
#include "engine/show_model.hpp"

namespace brivane {

inline constexpr std::size_t kUniverseCount = 64;
inline constexpr std::size_t kUniverseSize = 512;
using Universe = std::array<std::uint8_t, kUniverseSize>;

// A fader at or below this level is closed: the executor is at rest, and
// opening it past this level starts its cue.
inline constexpr float kClosedLevel = 0.001f;
// The speed master as the beat clock and the effects use it.
inline constexpr float kMinSpeed = 0.05f;
inline constexpr float kMaxSpeed = 8.0f;

using MonoClock = std::chrono::steady_clock;
using MonoTime = MonoClock::time_point;

struct ChannelFlags {
  bool intensity = false;
  bool fade = false;
};

struct ProgrammerFade {
  double start = 0.0;
  double duration = 0.0;
  float from = 0.0f;
};

struct Pulse {
  std::string attr;
  double until = 0.0;
  std::uint32_t fixture = 0;
  std::uint16_t value = 0;
};

struct ExecutorState {
  std::uint8_t id = 0;
  std::vector<CueOut> cues;
  std::optional<std::uint64_t> current;
  std::uint64_t next = 0;
  float level = 0.0f;
  bool flash = false;
  std::int32_t priority = 0;
  std::uint64_t started = 0;
  double fade_start = 0.0;
  KeyLevels from_values;  // keyed by Engine.attr_names
  KeyLevels fade_outs;
  // Derived by the engine: the cues resolved to render slots (one per cue)
  // and the current cue's fade data. Exchanged with the rest by exec_swap.
  std::vector<ResolvedCue> resolved;
  ExecutorCache cache;
};

struct Engine {
  Engine();  // the start values; epoch = now

  std::array<Universe, kUniverseCount> universes{};
  std::vector<FixtureOut> fixtures;
  AttrTable<ChannelFlags> channel_flags;
  AttrTable<std::uint16_t> defaults;
  AttrMap<std::uint16_t> values;
  AttrMap<ProgrammerFade> fades;
  std::vector<EffectSpec> effects;
  std::optional<MatrixLook> programmer_look;
  std::vector<Pulse> pulses;
  std::vector<ExecutorState> executors;
  std::vector<float> executor_out;
  std::optional<MatrixLook> active_look;
  float active_look_level = 0.0f;
  std::map<std::uint32_t, AimFixture> aims;
  std::map<std::uint16_t, std::array<float, 2>> points;
  float speed = 1.0f;
  float size = 1.0f;
  float phase = 0.0f;
  float fade = 0.0f;
  double clock = 0.0;
  double beat = 0.0;
  std::uint64_t go_counter = 0;
  float bpm = 120.0f;
  bool frozen = false;
  float master = 1.0f;
  bool blackout = false;
  std::optional<MonoTime> last_frame;
  MonoTime epoch;

  // Derived render layout and frame buffers (engine internals). It is
  // derived from the patch, the aims, the executors' cue lists and the
  // programmer, so those change only through apply_show_to_engine, the
  // executor and programmer commands and set_points. Its frame buffers hold
  // the last frame, written only by the frame step and read in place through
  // rendered_frame.
  RenderState render;
  // The attribute ids of the executors' from_values and fade_outs.
  AttrNames attr_names;

  // The output as the page reads it: a copy of the latest frame whose map
  // differs from the one before (a value as sent, a key, or the layout) and
  // its version, both moved only then by the frame step; and the copies
  // get_output answered with, so that a page holding one gets only what changed.
  std::uint64_t output_version = 1;
  std::shared_ptr<LastFrame> output_frame;
  std::vector<std::uint16_t> output_rounded;  // room for the next frame's rounding
  struct Answered {
    std::uint64_t version = 0;
    std::shared_ptr<const LastFrame> frame;
  };
  std::array<Answered, 8> answered{};
  std::uint8_t next_answered = 0;
};

// The engine as every thread shares it: one mutex for the whole record.
struct SharedEngine {
  std::mutex mutex;
  Engine engine;
  // Poked when what the page shows may have moved: a frame that changed
  // the output or a status field, a command, the USB output's status.
  ChangeSignal changed;
};

using EnginePtr = std::shared_ptr<SharedEngine>;

}  // namespace brivane
