// Effects at chosen beat positions, and aiming at floor points.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_rig.hpp"
#include "engine/aim.hpp"
#include "engine/effects.hpp"
#include "support/shared_cases.hpp"

using namespace brivane;
using namespace brivane::testing;

namespace {

// Renders one frame at beat position `beat` with the clock standing still.
void at_beat(Rig& r, double beat) {
  r.e.frozen = true;
  r.e.beat = beat;
  r.frame(0.02);
}

std::vector<FixtureOut> pars(int n) {
  std::vector<FixtureOut> list;
  for (int i = 0; i < n; ++i) list.push_back(par(static_cast<std::uint32_t>(i + 1), 1, static_cast<std::uint32_t>(1 + 4 * i)));
  return list;
}

// Which of fixtures 1..n have a lit dimmer, as "0110".
std::string lit(Rig& r, int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += r.out(static_cast<std::uint32_t>(i), "dimmer") > 0.5f ? '1' : '0';
  return s;
}

}  // namespace

TEST(EngineEffects, StepPatterns) {
  struct Case {
    EffectKind kind;
    int fixtures;
    float beats;
    double beat;
    const char* lit;
  };
  const Case cases[] = {
      {EffectKind::Chase, 4, 4, 0.5, "1000"},   {EffectKind::Chase, 4, 4, 1.5, "0100"},
      {EffectKind::Chase, 4, 4, 3.5, "0001"},   {EffectKind::Chase, 4, 4, 4.5, "1000"},
      {EffectKind::Bounce, 4, 6, 0.5, "1000"},  {EffectKind::Bounce, 4, 6, 2.5, "0010"},
      {EffectKind::Bounce, 4, 6, 3.5, "0001"},  {EffectKind::Bounce, 4, 6, 4.5, "0010"},
      {EffectKind::Bounce, 4, 6, 5.5, "0100"},  {EffectKind::Center, 4, 2, 0.5, "0110"},
      {EffectKind::Center, 4, 2, 1.5, "1001"},  {EffectKind::Center, 5, 3, 0.5, "00100"},
      {EffectKind::Center, 5, 3, 1.5, "01010"}, {EffectKind::Center, 5, 3, 2.5, "10001"},
      {EffectKind::OddEven, 4, 2, 0.5, "1010"}, {EffectKind::OddEven, 4, 2, 1.5, "0101"},
      {EffectKind::Halves, 4, 2, 0.5, "1100"},  {EffectKind::Halves, 4, 2, 1.5, "0011"},
      {EffectKind::Halves, 3, 2, 0.5, "110"},   {EffectKind::Chase, 1, 0.1f, 0.3, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " at " + std::to_string(c.beat));
    Rig r;
    r.show(pars(c.fixtures));
    std::vector<std::uint32_t> ids;
    for (int i = 1; i <= c.fixtures; ++i) ids.push_back(static_cast<std::uint32_t>(i));
    set_effects(r.e, {EffectSpec{c.kind, ids, c.beats, 1.0f, {}}});
    at_beat(r, c.beat);
    EXPECT_EQ(lit(r, c.fixtures), c.lit);
    // The phase master does not move the stepped patterns that ignore the local phase.
    if (c.kind == EffectKind::Chase) {
      r.e.phase = 180.0f;
      at_beat(r, c.beat);
      EXPECT_EQ(lit(r, c.fixtures), c.lit);
    }
  }
}

TEST(EngineEffects, CircleAndSpeedLimit) {
  Rig r;
  r.show({head(1, 1, 1)});
  set_effects(r.e, {EffectSpec{EffectKind::Circle, {1}, 4.0f, 1.0f, {}}});
  at_beat(r, 0.0);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 32768.0f + 7282.0f);
  EXPECT_FLOAT_EQ(r.out(1, "tilt"), 32768.0f);
  at_beat(r, 1.0);  // a quarter turn
  EXPECT_NEAR(r.out(1, "pan"), 32768.0f, 0.01f);
  EXPECT_NEAR(r.out(1, "tilt"), 32768.0f + 9709.0f, 0.01f);
  // Too fast a swing is made smaller, not slower: 0.25 beats at 400 bpm.
  set_bpm(r.e, 400.0f);
  set_effects(r.e, {EffectSpec{EffectKind::Circle, {1}, 0.1f, 1.0f, {}}});
  at_beat(r, 0.0);
  const double rate = 376.99112 / (60.0 * 0.25 / 400.0);
  EXPECT_NEAR(r.out(1, "pan") - 32768.0f, 7282.0 * 300.0 / rate, 0.01);
  // Near the top of its range pan is kept, not wrapped.
  set_bpm(r.e, 120.0f);
  set_effects(r.e, {EffectSpec{EffectKind::Circle, {1}, 4.0f, 1.0f, {}}});
  set_values(r.e, {{1, "pan", 65000}});
  at_beat(r, 0.0);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 65535.0f);
}

TEST(EngineEffects, LevelEffectOnDimmerAndOnColourIntensities) {
  Rig r;
  FixtureOut rgb;
  rgb.id = 2;
  rgb.universe = 1;
  rgb.address = 10;
  rgb.channels = {chan("red", true), chan("green", true), chan("blue", true), chan("blue", true, true)};
  r.show({par(1, 1, 1), rgb});
  set_values(r.e, {{2, "red", 40000}, {2, "green", 20000}, {2, "blue", 10000}});
  set_effects(r.e, {EffectSpec{EffectKind::Pulse, {1, 2}, 2.0f, 0.5f, {}}});
  at_beat(r, 1.0);  // tf 0.5: J = 0
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 32767.5f);  // dimmer at 0 is driven from full
  EXPECT_FLOAT_EQ(r.out(2, "red"), 20000.0f);     // no dimmer: intensities times 0.5
  EXPECT_FLOAT_EQ(r.out(2, "green"), 10000.0f);
  EXPECT_FLOAT_EQ(r.out(2, "blue"), 5000.0f);  // once, though two channels carry it
  at_beat(r, 0.0);  // J = 1
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 65535.0f);
  EXPECT_FLOAT_EQ(r.out(2, "red"), 40000.0f);
}

TEST(EngineEffects, ColoursAndSparkle) {
  Rig r;
  r.show({head(1, 1, 1)});
  set_effects(r.e, {EffectSpec{EffectKind::Colors, {1}, 1.0f, 0.0f, {0, 256, 512, 768, 1024, 1280}}});
  at_beat(r, 0.999);
  EXPECT_FLOAT_EQ(r.out(1, "color"), 1280.0f);
  at_beat(r, 0.2);
  EXPECT_FLOAT_EQ(r.out(1, "color"), 256.0f);

  // Sparkle: a fixture keeps its draw for a quarter cycle and its light fades within it.
  Rig s;
  s.show(pars(16));
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 1; i <= 16; ++i) ids.push_back(i);
  set_effects(s.e, {EffectSpec{EffectKind::Sparkle, ids, 4.0f, 1.0f, {}}});
  at_beat(s, 0.1);
  const std::string first = lit(s, 16);
  float level = 0;
  for (std::uint32_t i = 1; i <= 16; ++i) level = std::max(level, s.out(i, "dimmer"));
  at_beat(s, 0.9);
  EXPECT_EQ(lit(s, 16), first);
  for (std::uint32_t i = 1; i <= 16; ++i)
    if (first[i - 1] == '1') {
      EXPECT_LT(s.out(i, "dimmer"), level);
      EXPECT_FLOAT_EQ(sparkle_draw(i, 0) < 0.3f ? 1.0f : 0.0f, 1.0f);
    }
  EXPECT_NE(first, std::string(16, '0'));
}

TEST(EngineEffects, CueEffectsScaleWithTheLayerAndFeedItsLevel) {
  Rig r;
  CueOut c = cue({});
  c.effects = {EffectSpec{EffectKind::Chase, {1, 2, 3, 4}, 4.0f, 1.0f, {}}};
  r.show(pars(4), {executor(1, {c})});
  exec_level(r.e, 1, 0.5f);
  at_beat(r, 2.5);
  EXPECT_EQ(lit(r, 4), "0010");
  EXPECT_FLOAT_EQ(r.out(3, "dimmer"), 32767.5f);
  EXPECT_FLOAT_EQ(r.e.executor_out[0], 0.5f);
  // Effects and layers never add keys.
  EXPECT_EQ(output_map(r.e).size(), 16u);
}

// The cases the page's solver passes too.
TEST(EngineAim, Geometry) {
  const json::Json table = test::shared_cases("aim.json");
  const float tolerance = table["tolerance"].get<float>();
  ASSERT_FALSE(table["cases"].empty());
  for (const json::Json& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto f = test::case_record<AimFixture>(table["base"], c["fixture"]);
    auto v = aim_values(f, c["point"][0].get<float>(), c["point"][1].get<float>());
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->first, c["pan"].get<float>(), tolerance);
    EXPECT_NEAR(v->second, c["tilt"].get<float>(), tolerance);
  }
}

// A range that is not a positive number leaves pan and tilt alone.
TEST(EngineAim, UnusableRanges) {
  const AimFixture a = calibrated_aim(0);
  for (float bad : {0.0f, -10.0f, std::nanf("")}) {
    AimFixture f = a;
    f.pan_deg = bad;
    EXPECT_FALSE(aim_values(f, 1, 1));
    f = a;
    f.tilt_deg = bad;
    EXPECT_FALSE(aim_values(f, 1, 1));
  }
}

TEST(EngineAim, AimedHeadsInTheRig) {
  AimFixture a = calibrated_aim(1);
  a.home = 2;
  AimFixture loose = a;
  loose.id = 2;
  loose.calibrated = false;
  AimSetup setup{{a, loose}, {AimPoint{1, 0, 0}, AimPoint{2, 0, 5}, AimPoint{3, 5, 0}}};
  Rig r;
  r.show({head(1, 1, 1), head(2, 1, 20)},
         {executor(1, {cue({{1, "pan", 1000}, {1, "aim", 3}, {2, "aim", 3}})})}, setup);
  EXPECT_EQ(r.e.defaults.at(AttrKey{1, "aim"}), 2);
  EXPECT_EQ(r.e.defaults.at(AttrKey{2, "aim"}), 0);
  r.frame();
  // The calibrated head starts on its home point; the other keeps its defaults.
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 32767.5f);
  EXPECT_FLOAT_EQ(r.out(1, "tilt"), 43690.0f);
  EXPECT_EQ(r.byte(1, 1), 0x80);
  EXPECT_EQ(r.byte(1, 2), 0x00);
  EXPECT_EQ(r.byte(1, 3), 0xAA);
  EXPECT_EQ(r.byte(1, 4), 0xAA);
  EXPECT_FLOAT_EQ(r.out(2, "pan"), 32768.0f);
  // A cue's aim replaces the pan it also sets; bearing 90 degrees.
  exec_go(r.e, 1);
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), (90.0f / 540.0f + 0.5f) * 65535.0f);
  EXPECT_FLOAT_EQ(r.out(2, "pan"), 32768.0f);
  // The programmer re-aims; point 0 leaves what the layer's aim gave.
  set_values(r.e, {{1, "aim", 1}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "tilt"), 32767.5f);
  set_values(r.e, {{1, "aim", 0}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), (90.0f / 540.0f + 0.5f) * 65535.0f);
  // Moving the points moves the head; a missing point aims nothing.
  set_values(r.e, {{1, "aim", 2}});
  set_points(r.e, {AimPoint{2, 0, -5}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "tilt"), 21845.0f);
  set_points(r.e, {});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 1000.0f);
}

TEST(EngineAim, MovementWindows) {
  AimFixture a = calibrated_aim(1);
  a.home = 2;
  a.window = {0, 30000, 0, 40000};
  AimFixture open = a;
  open.id = 2;
  open.window = {0, 0, 0, 0};
  Rig r;
  r.show({head(1, 1, 1), head(2, 1, 20)}, {}, AimSetup{{a, open}, {AimPoint{2, 0, 5}}});
  r.frame();
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 30000.0f);
  EXPECT_FLOAT_EQ(r.out(1, "tilt"), 40000.0f);
  EXPECT_FLOAT_EQ(r.out(2, "tilt"), 43690.0f);
  set_values(r.e, {{1, "aim", 0}, {1, "pan", 65535}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 30000.0f);
}

TEST(EngineAim, AimChannelWithoutPanTiltInsertsThem) {
  AimFixture a = calibrated_aim(1);
  FixtureOut f;
  f.id = 1;
  f.universe = 1;
  f.address = 1;
  f.channels = {chan("aim")};
  Rig r;
  r.show({f}, {}, AimSetup{{a}, {AimPoint{2, 0, 5}}});
  r.frame();
  EXPECT_EQ(r.out(1, "pan"), -1.0f);
  set_values(r.e, {{1, "aim", 2}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 32767.5f);
  EXPECT_EQ(output_map(r.e).size(), 3u);
  set_values(r.e, {{1, "aim", std::nullopt}});
  r.frame(0.02);
  EXPECT_EQ(output_map(r.e).size(), 1u);
}
