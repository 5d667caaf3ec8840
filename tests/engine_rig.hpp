// A small patch and a frame clock for the engine suites.
#pragma once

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
