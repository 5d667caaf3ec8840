// The engine's precomputed render layout and per-frame buffers.
//
// Every (fixture, attribute) key the renderer can meet gets a dense slot
// number when a show is applied; cue values, effects, aiming, programmer
// values, pulses and channel writes are resolved to slots then, so a frame
// works on flat arrays and allocates nothing. The keyed maps of Engine stay
// the authoritative state; everything here is derived from them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// Attribute names as small numbers for the engine's lifetime: the keys of
// the executors' fade data outlive any one layout.
using AttrId = std::uint32_t;
struct AttrNames {
  std::vector<std::string> names;  // by id
  std::unordered_map<std::string, AttrId, NameHash, std::equal_to<>> ids;
  AttrId intern(std::string_view name) {
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    const auto id = static_cast<AttrId>(names.size());
    names.emplace_back(name);
    ids.emplace(std::string(name), id);
    return id;
  }
};

// One entry of a (fixture, attribute) -> level map kept as a flat list (an
// executor's from_values and fade_outs): a transition writes it from render
// slots without building any text. Each key occurs once.
struct KeyLevel {
  std::uint32_t fixture = 0;
  AttrId attr = 0;
  float level = 0.0f;
};
using KeyLevels = std::vector<KeyLevel>;

// (fixture id, attribute name id) -> slot, open addressing over one array:
// resolving a show's cue values walks it hundreds of thousands of times.
class SlotIndex {
 public:
  void clear(std::size_t expected) {
    std::size_t cap = 16;
    shift_ = 60;
    while (cap < expected * 2) {
      cap <<= 1;
      --shift_;
    }
    keys_.assign(cap, kEmpty);
    slots_.assign(cap, kNoSlot);
    mask_ = cap - 1;
    size_ = 0;
  }
  std::int32_t find(std::uint64_t key) const {
    if (keys_.empty()) return kNoSlot;
    for (std::size_t i = hash(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return slots_[i];
      if (keys_[i] == kEmpty) return kNoSlot;
    }
  }
  // The slot already stored for the key, or `slot` once stored.
  std::int32_t insert(std::uint64_t key, std::int32_t slot) {
    if (keys_.empty() || (size_ + 1) * 2 > keys_.size()) grow();
    for (std::size_t i = hash(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return slots_[i];
      if (keys_[i] == kEmpty) {
        keys_[i] = key;
        slots_[i] = slot;
        ++size_;
        return slot;
      }
    }
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // name ids never reach 2^32 - 1
  std::size_t hash(std::uint64_t k) const {
    k ^= k >> 29;  // let the fixture id reach the low bits too
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow() {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::int32_t> slots = std::move(slots_);
    clear(keys.empty() ? 16 : keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != kEmpty) insert(keys[i], slots[i]);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::int32_t> slots_;
  std::size_t mask_ = 0, size_ = 0;
  unsigned shift_ = 60;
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

// A computed aim: the same point always gives the same pan and tilt.
struct AimResult {
  bool valid = false;
  std::uint16_t point = 0;
  std::uint64_t points_version = 0;  // Engine points as they were
  float x = 0.0f, y = 0.0f;
  float pan = 0.0f, tilt = 0.0f;
};

// One fixture id that aiming can move: its "aim", "pan" and "tilt" slots,
// its calibrated aiming record and its last few results (a head aimed by
// its default and by several layers meets several points per frame).
struct AimInfo {
  std::uint32_t fixture = 0;
  std::int32_t aim = kNoSlot;
  std::int32_t pan = kNoSlot;
  std::int32_t tilt = kNoSlot;
  AimFixture setup;
  std::array<AimResult, 4> results{};
  std::uint8_t next_result = 0;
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

// Values that merge alike, side by side: intensities without aiming on
// consecutive real slots (always in the value map), values[first] on
// `slot` onwards.
struct DenseRun {
  std::uint32_t first = 0, count = 0;
  std::int32_t slot = 0;
};

struct ResolvedCue {
  std::vector<ResolvedValue> values;
  // The long dense stretches of `values`, in their order, and the levels of
  // all values (parallel to `values`) when there is any: a frame merges
  // them four at a time without reading `values`.
  std::vector<DenseRun> dense;
  std::vector<float> levels;
  std::vector<ResolvedEffect> effects;
  // No intensity key twice and no level effect: the layer's level is then
  // the plain maximum of what it merged, with no meter map to keep.
  bool simple_meter = true;
};

// What rendering needs of an executor's from_values and fade_outs for its
// current cue, rebuilt whenever they, the cue or the layout change.
struct ExecutorCache {
  std::uint64_t generation = 0;  // 0: not built
  bool keep_from = false;  // has_from/from still match (the show was re-sent with the same cue)
  std::vector<std::uint8_t> has_from;  // parallel to the current cue's values
  std::vector<float> from;
  std::vector<std::pair<std::int32_t, float>> fade_outs;  // slot (kNoSlot: unknown key), level
};

// Channel writes as the frame makes them: consecutive channels that read
// consecutive always-present slots the same way make one run, written in
// one pass; a write whose slot may be absent stands alone, checked.
struct ChannelRun {
  std::uint32_t dst = 0;        // the first channel's universe * 512 + slot
  std::int32_t slot = kNoSlot;  // the first channel's slot
  std::uint32_t count = 1;
  bool intensity = false;
  bool fine = false;
  bool checked = false;   // a single write: its slot may be absent (or kNoSlot)
  float fallback = 0.0f;  // a checked write's channel default, for an absent key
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

// The keys of a layout's slots (real and conditional), shared with the
// readers of a frame rendered on it, which may outlive the layout.
struct SlotKeys {
  std::vector<std::string> names;  // by name id
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> name_ids;
  SlotIndex index;
  std::vector<std::uint32_t> fixture, name;  // by slot

  std::int32_t find(std::uint32_t fixture_id, std::string_view attr) const;
  std::int32_t name_of(std::string_view attr) const;  // -1: none
  std::int32_t slot(std::uint32_t fixture_id, std::int32_t name) const;
  // Each slot's text up to its value ("12.dimmer":), one after the other,
  // and where each ends: made once, by the first get_output that needs it.
  struct Texts {
    std::string text;
    std::vector<std::size_t> ends;
  };
  const Texts& texts() const;

 private:
  mutable std::once_flag texts_once_;
  mutable Texts texts_;
};

// One rendered frame: its value map as the slot buffers of its layout.
struct RenderedFrame {
  std::shared_ptr<const SlotKeys> keys;
  std::vector<float> values;
  std::vector<std::uint32_t> present;
};

// A frame's map as get_output sends it: each slot's value rounded once
// (round_to_u16; 0 where the slot is absent), so that writers only format.
struct LastFrame {
  std::shared_ptr<const SlotKeys> keys;
  std::vector<std::uint16_t> values;
  std::vector<std::uint32_t> present;
};

struct RenderState {
  std::uint64_t generation = 0;  // bumped on every layout rebuild

  // Slot table: attribute names get small ids, (fixture, name id) a slot.
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> name_ids;
  std::vector<std::string> names;
  // Recently met names by a cheap hash (index into names, or -1).
  mutable std::array<std::int32_t, 64> name_cache = filled_name_cache();
  static std::array<std::int32_t, 64> filled_name_cache() {
    std::array<std::int32_t, 64> a{};
    a.fill(-1);
    return a;
  }
  SlotIndex slot_index;
  std::vector<std::uint32_t> slot_fixture, slot_name;
  // The layout's name ids and the engine's attribute ids, both ways (-1: the
  // layout has no such name).
  std::vector<AttrId> attr_of_name;
  std::vector<std::int32_t> name_of_attr;
  std::vector<SlotKind> kinds;
  std::vector<std::uint8_t> flags;
  std::vector<float> seed;
  std::vector<std::uint32_t> base_present;
  std::int32_t real_count = 0, conditional_end = 0;  // slots ordered real, conditional, ghost

  std::unordered_map<std::uint32_t, std::uint32_t> first_fixture;  // fixture id -> index in Engine.fixtures
  std::vector<AimInfo> aims;
  std::unordered_map<std::uint32_t, std::int32_t> aim_of;  // fixture id -> AimInfo index
  std::vector<std::int32_t> initial_aims;                  // AimInfo indexes, patch order
  std::uint64_t points_version = 1;  // bumped whenever Engine.points is replaced
  std::vector<ChannelRun> runs;  // in patch order: later channels overwrite earlier ones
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
  std::uint64_t seeded_generation = 0;  // layout whose real slots `present` holds
  struct LayerMark {
    std::uint32_t frame = 0;  // the key has a layer priority when this is frame_mark
    std::int32_t priority = 0;
  };
  std::vector<LayerMark> layer_priority;
  std::uint32_t frame_mark = 0;
  std::vector<float> meter;
  std::vector<std::uint32_t> meter_marks;
  std::uint32_t meter_mark = 0;
  std::vector<std::int32_t> meter_touched;
  std::vector<std::size_t> layers;
  std::vector<std::int32_t> aim_list;
  // Scratch of executor transitions (between frames).
  std::vector<float> shown;
  std::vector<std::uint32_t> shown_marks, start_marks, out_marks;
  std::uint32_t transition_mark = 0;

  // The last frame (rendered_frame): the frame buffers themselves once a
  // frame rendered this layout; until then `previous`, the last frame of an
  // earlier layout, kept whole.
  std::shared_ptr<const SlotKeys> keys;  // of this layout
  std::uint64_t rendered_generation = 0;  // layout of the last frame; 0: none
  std::shared_ptr<const RenderedFrame> previous;
};

}  // namespace brivane
