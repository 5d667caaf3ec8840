// Fixture rendering: the merge of defaults, aiming, executor layers, the
// programmer and pulses into one value per (fixture, attribute), and the
// conversion of those values into the bytes of the 64 universes.
//
// Everything here runs with the engine lock held by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <map>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace brivane {

// ---- Layout (engine/layout.cpp) ----

// Rebuilds the slot table and every resolved structure from the patch, the
// aims, the executors and the programmer.
void rebuild_render_layout(Engine& engine);

// The part of the layout that follows from a patch alone (slots of the
// patched and aimable attributes, channel writes, aiming, movement windows),
// built away from the engine so that a large show costs the engine lock only
// the exchange.
struct PatchLayout {
  RenderState tables;
};

// Builds the layout of a patch with its derived maps and aims. Touches no engine.
void build_patch_layout(PatchLayout& layout, const std::vector<FixtureOut>& fixtures,
                        const AttrTable<ChannelFlags>& channel_flags, const AttrTable<std::uint16_t>& defaults,
                        const std::map<std::uint32_t, AimFixture>& aims);

// Resolves a cue list against a layout built for `fixtures`.
void resolve_cues_for_layout(const PatchLayout& layout, const std::vector<FixtureOut>& fixtures,
                             const std::vector<CueOut>& cues, std::vector<ResolvedCue>& resolved);

// Makes the layout the engine's (whose patch, maps and aims it was built
// from), then derives what depends on live state: slots of fade-outs that
// left the patch, the frame buffers, the executors' fade data and the
// programmer mirror. With `cues_resolved`, every executor's `resolved`
// already matches its cues against this layout (they are re-resolved anyway
// when a fade-out adds a slot). The engine's old tables end in `layout`.
void install_patch_layout(Engine& engine, PatchLayout& layout, bool cues_resolved);

// Resolves an executor's cue list to slots (after its cues changed).
void resolve_executor_cues(Engine& engine, ExecutorState& executor);

// Rebuilds the render data of the executor's current cue fade (after its
// from_values, fade_outs, current cue or cue list changed).
void refresh_executor_cache(Engine& engine, ExecutorState& executor);

// The programmer mirror follows Engine.values and Engine.fades.
void programmer_mirror_set(Engine& engine, const AttrKey& key);  // re-read one key
void rebuild_programmer_mirror(Engine& engine);

ResolvedEffect resolve_effect(const Engine& engine, const EffectSpec& spec);

// The slot of a key by the engine's attribute id, or kNoSlot.
std::int32_t slot_of_key(const Engine& engine, std::uint32_t fixture, AttrId attr);

// A fresh mark for the transition scratch buffers (shown, start, out).
std::uint32_t next_transition_mark(RenderState& r);

// The slot of a key, or kNoSlot.
std::int32_t slot_of(const Engine& engine, const AttrKey& key);
std::int32_t slot_of(const Engine& engine, std::uint32_t fixture, std::string_view attr);
// The same in two steps, for one attribute of many fixtures: its name id in
// the layout (-1: no slot has it), then a fixture's slot by that id.
std::int32_t name_of(const Engine& engine, std::string_view attr);
std::int32_t slot_of_name(const Engine& engine, std::uint32_t fixture, std::int32_t name);

// ---- Frame (engine/render.cpp) ----

// Builds this frame's value map in engine.render (values/present) and
// updates Engine.executor_out, Engine.active_look(_level), expired fades and
// pulses.
void render_fixtures(Engine& engine);

// Clamps pan and tilt of aimed fixtures to their movement windows.
void apply_movement_windows(Engine& engine);

// Zeroes the universes and writes every patched channel from the value map.
void write_channels(Engine& engine, float grand_master);

// Makes the frame just rendered the last frame: its buffers are read in
// place (rendered_frame) until the next frame. Its map is rounded as sent;
// when that differs from Engine.output_frame, or its layout does, it goes
// there and the output version moves; else nothing is kept.
void keep_frame(Engine& engine);

// The last frame seen through the slots of the layout it was rendered on:
// `count` slots, each with a value when `present` is set. No keys (and no
// entries) before the first frame.
struct FrameView {
  const SlotKeys* keys = nullptr;
  const float* values = nullptr;
  const std::uint32_t* present = nullptr;
  std::size_t count = 0;
};
FrameView rendered_frame(const Engine& engine);

// The value the last frame rendered for an attribute; nothing before the
// first frame or where that frame has no value for it.
std::optional<float> output_value(const Engine& engine, std::uint32_t fixture, std::string_view attr);

// output_value of `attr` for `count` fixtures from `first` on, into out[0],
// out[stride], ...; `fallback` where the frame has none. The name is looked
// up once for all of them: the tube colours read five attributes of every
// tube at every frame.
void output_values(const Engine& engine, std::string_view attr, std::uint32_t first, std::size_t count,
                   float fallback, float* out, std::size_t stride);

// ---- Shared numeric helpers ----

// Within lo..hi; NaN gives lo.
inline float clamp_float(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return v;
}
inline double clamp_double(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return v;
}

// Rounded half away from zero and kept within 0..65535; NaN gives 0.
std::uint16_t round_to_u16(float v);

// round_to_u16 of each of `count` values into `out`, 0 where `present` is
// not set: one pass without branches, for the frames get_output sends.
void round_frame(const float* values, const std::uint32_t* present, std::uint16_t* out, std::size_t count);

}  // namespace brivane
