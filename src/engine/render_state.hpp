// The engine's precomputed render layout and per-frame buffers.
//
// Every (fixture, attribute) key the renderer can meet gets a dense slot
// number when a show is applied; cue values, effects, aiming, programmer
// values, pulses and channel writes are resolved to slots then, so a frame
// works on flat arrays and allocates nothing. The keyed maps of Engine stay
// the authoritative state; everything here is derived from them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/attr_key.hpp"
#include "engine/show_model.hpp"

namespace brivane {

inline constexpr std::int32_t kNoSlot = -1;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Where a slot comes from.
enum class SlotKind : std::uint8_t {
  Real,         // a patched attribute (or "aim"): always in the value map
  Conditional,  // pan/tilt that only aiming can insert
  Ghost,        // a fade-out key the patch no longer has: never in the value map
};

inline constexpr std::uint8_t kSlotHasFlags = 1;  // channel flags hold the key
inline constexpr std::uint8_t kSlotIntensity = 2;
inline constexpr std::uint8_t kSlotFade = 4;

// A value map or a layer meter seen through its slots: an entry exists when
// its mark equals `mark`.
struct ValueView {
  float* values = nullptr;
  std::uint32_t* marks = nullptr;
  std::uint32_t mark = 1;
  bool has(std::int32_t slot) const { return slot >= 0 && marks[slot] == mark; }
};

// One fixture id that aiming can move: its "aim", "pan" and "tilt" slots and
// its calibrated aiming record; the last result is kept, as the same point
// always gives the same pan and tilt.
struct AimInfo {
  std::uint32_t fixture = 0;
  std::int32_t aim = kNoSlot;
  std::int32_t pan = kNoSlot;
  std::int32_t tilt = kNoSlot;
  AimFixture setup;
  bool cached = false;
  std::int64_t cached_point = 0;
  float cached_x = 0.0f, cached_y = 0.0f;
  float cached_pan = 0.0f, cached_tilt = 0.0f;
};

struct EffectTarget {
  std::uint32_t fixture = 0;
  std::int32_t pan = kNoSlot;
  std::int32_t tilt = kNoSlot;
  std::int32_t dimmer = kNoSlot;
  std::int32_t color = kNoSlot;
  bool in_patch = false;        // some FixtureOut has this id
  bool dimmer_flagged = false;  // the channel flags hold (fixture, "dimmer")
  std::uint32_t intensity_begin = 0, intensity_end = 0;  // range of ResolvedEffect::intensity
};

struct ResolvedEffect {
  EffectKind kind = EffectKind::Circle;
  float beats = 0.0f;
  float size = 0.0f;
  std::vector<std::uint16_t> colors;
  std::vector<EffectTarget> targets;
  std::vector<std::int32_t> intensity;  // intensity slots of the targets' first fixture
};

struct ResolvedValue {
  std::int32_t slot = kNoSlot;  // kNoSlot: no slot has the key, the value is ignored
  std::int32_t aim = -1;        // AimInfo index when the attribute is "aim"
  std::uint8_t flags = 0;       // the slot's flags
  float value = 0.0f;
};

struct ResolvedCue {
  std::vector<ResolvedValue> values;
  std::vector<ResolvedEffect> effects;
};

// What rendering needs of an executor's from_values and fade_outs for its
// current cue, rebuilt whenever they, the cue or the layout change.
struct ExecutorCache {
  std::uint64_t generation = 0;  // 0: not built
  std::vector<std::uint8_t> has_from;  // parallel to the current cue's values
  std::vector<float> from;
  std::vector<std::pair<std::int32_t, float>> fade_outs;  // slot (kNoSlot: unknown key), level
};

struct ChannelWrite {
  std::uint32_t dst = 0;  // universe * 512 + slot
  std::int32_t slot = kNoSlot;
  float fallback = 0.0f;  // the channel's default when the key is absent
  bool intensity = false;
  bool fine = false;
};

struct WindowClamp {
  std::int32_t pan = kNoSlot, tilt = kNoSlot;
  bool limit_pan = false, limit_tilt = false;
  float pan_min = 0, pan_max = 0, tilt_min = 0, tilt_max = 0;
};

// A programmer value resolved to its slot, with its running fade.
struct ProgrammerEntry {
  std::int32_t slot = kNoSlot;
  std::int32_t aim = -1;
  float value = 0.0f;
  bool fading = false;
  double start = 0.0, duration = 0.0;
  float from = 0.0f;
};

// The keys and texts of Engine.output, shared with get_output readers.
struct OutputKeys {
  std::vector<std::string> names;  // attribute names, JSON-escaped with their quotes
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // fixture id, name index
};

// Pointers into the nodes of Engine.output. A copied engine has its own map,
// so a copy starts empty and is rebuilt at its first frame.
struct OutputCells {
  std::vector<float*> cells;
  OutputCells() = default;
  OutputCells(const OutputCells&) {}
  OutputCells(OutputCells&&) = default;
  OutputCells& operator=(const OutputCells&) {
    cells.clear();
    return *this;
  }
  OutputCells& operator=(OutputCells&&) = default;
};

struct RenderState {
  std::uint64_t generation = 0;  // bumped on every layout rebuild

  // Slot table: attribute names get small ids, (fixture, name id) a slot.
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> name_ids;
  std::vector<std::string> names;
  std::unordered_map<std::uint64_t, std::int32_t> slot_index;
  std::vector<std::uint32_t> slot_fixture, slot_name;
  std::vector<SlotKind> kinds;
  std::vector<std::uint8_t> flags;
  std::vector<float> seed;
  std::vector<std::uint32_t> base_present;
  std::int32_t real_count = 0, conditional_end = 0;  // slots ordered real, conditional, ghost

  std::vector<AimInfo> aims;
  std::unordered_map<std::uint32_t, std::int32_t> aim_of;  // fixture id -> AimInfo index
  std::vector<std::int32_t> initial_aims;                  // AimInfo indexes, patch order
  std::vector<ChannelWrite> writes;
  std::vector<WindowClamp> windows;

  // Programmer mirror.
  std::vector<ProgrammerEntry> programmer;
  std::vector<std::int32_t> programmer_index;  // slot -> index in programmer, or -1
  std::vector<ResolvedEffect> programmer_effects;
  bool programmer_effects_dirty = true;
  std::vector<std::int32_t> pulse_slots;  // parallel to Engine.pulses
  bool pulses_dirty = true;

  // Frame buffers.
  std::vector<float> values;
  std::vector<std::uint32_t> present;
  std::vector<std::int32_t> layer_priority;
  std::vector<std::uint8_t> has_layer_priority;
  std::vector<float> meter;
  std::vector<std::uint32_t> meter_marks;
  std::uint32_t meter_mark = 0;
  std::vector<std::int32_t> meter_touched;
  std::vector<std::size_t> layers;
  std::vector<std::int32_t> aim_list;
  std::vector<std::pair<AttrKey, float>> scratch;

  // Engine.output as flat arrays, for fast updates and get_output.
  std::uint64_t output_generation = 0;  // layout the output map was built for; 0: none
  std::vector<std::uint32_t> output_present;
  OutputCells output_cells;  // slot -> value inside Engine.output, or null
  std::shared_ptr<const OutputKeys> output_keys;
  std::vector<float> output_values;  // parallel to output_keys->keys
  std::vector<std::int32_t> output_slots;
};

}  // namespace brivane
