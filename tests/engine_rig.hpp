// A small patch and a frame clock for the engine suites.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/executor.hpp"
#include "engine/frame.hpp"
#include "engine/programmer.hpp"
#include "engine/render.hpp"
#include "engine/show_install.hpp"

namespace brivane::testing {

inline ChannelOut chan(std::string attr, bool intensity = false, bool fine = false, std::uint16_t def = 0,
                       bool fade = false) {
  return ChannelOut{std::move(attr), fine, def, intensity, fade};
}

// Dimmer (intensity, fades), red, green, blue.
inline FixtureOut par(std::uint32_t id, std::uint32_t universe, std::uint32_t address) {
  FixtureOut f;
  f.id = id;
  f.universe = universe;
  f.address = address;
  f.channels = {chan("dimmer", true, false, 0, true), chan("red"), chan("green"), chan("blue")};
  return f;
}

// 16-bit pan and tilt (fading), 16-bit dimmer, colour wheel.
inline FixtureOut head(std::uint32_t id, std::uint32_t universe, std::uint32_t address) {
  FixtureOut f;
  f.id = id;
  f.universe = universe;
  f.address = address;
  f.channels = {chan("pan", false, false, 32768, true), chan("pan", false, true, 32768, true),
                chan("tilt", false, false, 32768, true), chan("tilt", false, true, 32768, true),
                chan("dimmer", true, false, 0, true), chan("dimmer", true, true, 0, true),
                chan("color")};
  return f;
}

// A head 5 m above the floor, 540° pan and 270° tilt, turning the usual way,
// calibrated.
inline AimFixture calibrated_aim(std::uint32_t id) {
  AimFixture a;
  a.id = id;
  a.h = 5;
  a.pan_deg = 540;
  a.tilt_deg = 270;
  a.pan_sign = 1;
  a.tilt_sign = 1;
  a.calibrated = true;
  return a;
}

inline CueOut cue(std::vector<CueValue> values, float fade = 0.0f) {
  CueOut c;
  c.values = std::move(values);
  c.fade = fade;
  return c;
}

inline ExecutorOut executor(std::uint8_t id, std::vector<CueOut> cues, std::int32_t priority = 0) {
  return ExecutorOut{id, std::move(cues), priority};
}

// The last frame as a keyed map: its values by (fixture, attribute).
inline AttrMap<float> output_map(const Engine& e) {
  AttrMap<float> out;
  const FrameView frame = rendered_frame(e);
  for (std::size_t s = 0; s < frame.count; ++s)
    if (frame.present[s]) out.emplace(AttrKey{frame.keys->fixture[s], frame.keys->names[frame.keys->name[s]]}, frame.values[s]);
  return out;
}

// An executor's from_values or fade_outs as a keyed map.
inline AttrMap<float> keyed(const Engine& e, const KeyLevels& levels) {
  AttrMap<float> out;
  for (const KeyLevel& l : levels) out.insert_or_assign(AttrKey{l.fixture, e.attr_names.names[l.attr]}, l.level);
  return out;
}

// Makes `values` the last frame's output: a frame renders a patch of
// unpatched fixtures that have these attributes, then each gets its value as
// a frame that rendered it would leave it. The engine's patch, look and
// clock are left as they were, so the patch may lack fixtures the frame had.
inline void rendered(Engine& e, const AttrMap<float>& values) {
  std::vector<FixtureOut> patch = e.fixtures;
  const auto look = e.active_look;
  const float look_level = e.active_look_level;
  std::vector<FixtureOut> lit;
  for (const auto& [key, v] : values) {
    auto f = std::find_if(lit.begin(), lit.end(), [&](const FixtureOut& x) { return x.id == key.fixture; });
    if (f == lit.end()) {
      lit.push_back(FixtureOut{});
      f = lit.end() - 1;
      f->id = key.fixture;
    }
    f->channels.push_back(ChannelOut{key.attr, false, 0, false, false});
  }
  apply_show_to_engine(e, std::move(lit), {}, AimSetup{});
  engine_frame_step(e, e.last_frame.value_or(MonoTime{}));
  for (const auto& [key, v] : values) e.render.values[slot_of(e, key)] = v;
  e.fixtures = std::move(patch);
  e.active_look = look;
  e.active_look_level = look_level;
}

struct Rig {
  Engine e;
  MonoTime t0 = MonoTime{} + std::chrono::hours(1);
  double now = 0.0;  // seconds after t0 of the last frame

  void show(std::vector<FixtureOut> fixtures, std::vector<ExecutorOut> executors = {}, AimSetup aim = {}) {
    apply_show_to_engine(e, std::move(fixtures), executors, aim);
  }
  // One frame `dt` seconds after the previous one (the first frame has dt 0).
  void frame(double dt = 0.0) {
    now += dt;
    engine_frame_step(e, t0 + std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(now)));
  }
  std::uint8_t byte(std::uint32_t universe, std::uint32_t address) const {
    return e.universes[universe - 1][address - 1];
  }
  float out(std::uint32_t fixture, const std::string& attr) const {
    auto v = output_value(e, fixture, attr);
    return v ? *v : -1.0f;
  }
  ExecutorState& ex(std::uint8_t id) {
    for (auto& x : e.executors)
      if (x.id == id) return x;
    throw std::runtime_error("no executor");
  }
};

}  // namespace brivane::testing
