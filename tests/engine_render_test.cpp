// Rendering: layer order, merge rules, programmer and pulses, grand master,
// and the bytes written into the universes.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "engine_rig.hpp"

using namespace brivane;
using namespace brivane::testing;

namespace {

// Fixture 1: a par at universe 1 address 1 whose dimmer defaults to 1000.
FixtureOut par_with_default() {
  FixtureOut f = par(1, 1, 1);
  f.channels[0].default_value = 1000;
  return f;
}

}  // namespace

TEST(EngineRender, LayerMerges) {
  struct Case {
    const char* what;
    std::vector<ExecutorOut> executors;
    std::function<void(Engine&)> play;
    float dimmer, red;  // fixture 1 after one frame
  };
  auto one = [](std::uint16_t dim, std::uint16_t red) {
    return std::vector<CueOut>{cue({{1, "dimmer", dim}, {1, "red", red}})};
  };
  const Case cases[] = {
      {"level 0.001 takes no part", {executor(1, one(60000, 50000))},
       [](Engine& e) { exec_goto(e, 1, 0); exec_level(e, 1, 0.001f); }, 1000.0f, 0.0f},
      {"level 0.0011 takes part, intensities scaled", {executor(1, one(60000, 50000))},
       [](Engine& e) { exec_goto(e, 1, 0); exec_level(e, 1, 0.0011f); }, 1000.0f, 50000.0f},
      {"level 0.5 scales intensities only", {executor(1, one(60000, 50000))},
       [](Engine& e) { exec_level(e, 1, 0.5f); }, 30000.0f, 50000.0f},
      {"flash at level 0 weighs 1", {executor(1, one(60000, 50000))},
       [](Engine& e) { exec_flash(e, 1, true); }, 60000.0f, 50000.0f},
      {"equal priority: highest intensity, latest colour (1 then 2)",
       {executor(1, one(50000, 100)), executor(2, one(40000, 200))},
       [](Engine& e) { exec_go(e, 1); exec_go(e, 2); }, 50000.0f, 200.0f},
      {"equal priority: highest intensity, latest colour (2 then 1)",
       {executor(1, one(50000, 100)), executor(2, one(40000, 200))},
       [](Engine& e) { exec_go(e, 2); exec_go(e, 1); }, 50000.0f, 100.0f},
      {"higher priority replaces a lower one's intensity",
       {executor(1, one(60000, 100), 1), executor(2, one(0, 200), 5)},
       [](Engine& e) { exec_go(e, 2); exec_go(e, 1); }, 0.0f, 200.0f},
      {"higher priority alone keeps the default", {executor(2, one(0, 200), 5)},
       [](Engine& e) { exec_go(e, 2); }, 1000.0f, 200.0f},
      {"lower priority started later does not win the colour",
       {executor(1, one(60000, 100), 1), executor(2, one(0, 200), 5)},
       [](Engine& e) { exec_go(e, 1); exec_go(e, 2); exec_goto(e, 1, 0); }, 0.0f, 200.0f},
      {"a fade-out of 0 clears a lower layer's intensity",
       {executor(1, one(50000, 0), 0),
        executor(2, {cue({{1, "dimmer", 30000}}), cue({{1, "red", 7}})}, 1)},
       [](Engine& e) { exec_go(e, 1); exec_go(e, 2); exec_go(e, 2); }, 0.0f, 7.0f},
      {"a cue value for an attribute the patch lacks is ignored",
       {executor(1, {cue({{1, "zoom", 500}, {1, "red", 9}})})},
       [](Engine& e) { exec_go(e, 1); }, 1000.0f, 9.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.show({par_with_default()}, c.executors);
    c.play(r.e);
    r.frame();
    EXPECT_FLOAT_EQ(r.out(1, "dimmer"), c.dimmer);
    EXPECT_FLOAT_EQ(r.out(1, "red"), c.red);
    EXPECT_EQ(r.out(1, "zoom"), -1.0f);
  }
}

TEST(EngineRender, ProgrammerOverExecutorsAndPulsesOverProgrammer) {
  Rig r;
  r.show({par(1, 1, 1)}, {executor(1, {cue({{1, "dimmer", 60000}, {1, "red", 60000}})})});
  exec_go(r.e, 1);
  set_values(r.e, {{1, "dimmer", 20000}});
  r.frame();
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 20000.0f);  // no HTP against the programmer
  pulse_attr(r.e, {1}, "dimmer", 5000, 1000);
  pulse_attr(r.e, {1}, "red", 100, 500);
  r.frame(0.25);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 5000.0f);
  EXPECT_FLOAT_EQ(r.out(1, "red"), 100.0f);
  r.frame(0.25);  // the red pulse ends in this frame
  EXPECT_FLOAT_EQ(r.out(1, "red"), 60000.0f);
  EXPECT_EQ(r.e.pulses.size(), 1u);
  r.frame(0.5);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 20000.0f);
  EXPECT_TRUE(r.e.pulses.empty());
  set_values(r.e, {{1, "dimmer", std::nullopt}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 60000.0f);
}

TEST(EngineRender, GrandMasterAndBlackoutScaleIntensitiesOnly) {
  Rig r;
  r.show({head(1, 1, 1)});
  set_values(r.e, {{1, "dimmer", 65535}, {1, "pan", 1000}, {1, "color", 0x4000}});
  set_master(r.e, 0.5f);
  r.frame();
  EXPECT_EQ(r.byte(1, 5), 0x80);  // 32767.5 rounds to 32768
  EXPECT_EQ(r.byte(1, 6), 0x00);
  EXPECT_EQ(r.byte(1, 1), 0x03);
  EXPECT_EQ(r.byte(1, 2), 0xE8);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 65535.0f);  // the output map is before the grand master
  set_blackout(r.e, true);
  r.frame(0.02);
  EXPECT_EQ(r.byte(1, 5), 0);
  EXPECT_EQ(r.byte(1, 6), 0);
  EXPECT_EQ(r.byte(1, 1), 0x03);
  EXPECT_EQ(r.byte(1, 7), 0x40);
  set_blackout(r.e, false);
  set_master(r.e, 2.0f);
  r.frame(0.02);
  EXPECT_EQ(r.byte(1, 5), 0xFF);
  EXPECT_EQ(r.byte(1, 6), 0xFF);
}

TEST(EngineRender, ChannelsAtTheEndOfAUniverse) {
  Rig r;
  FixtureOut edge = par(1, 2, 510);  // slots 510..512; blue is dropped
  FixtureOut last = head(2, 64, 506);  // the colour channel lands on slot 512
  FixtureOut unpatched = par(3, 0, 0);
  FixtureOut blank = par(4, 3, 1);
  blank.channels[1].attr = "";
  r.show({edge, last, unpatched, blank});
  set_values(r.e, {{1, "dimmer", 0x1100}, {1, "red", 0x2200}, {1, "green", 0x3300}, {1, "blue", 0x4400},
                   {2, "color", 0xAB00}, {2, "pan", 0x1234}, {3, "dimmer", 0xFFFF}, {4, "red", 0xFFFF},
                   {4, "green", 0x5500}});
  r.frame();
  EXPECT_EQ(r.byte(2, 510), 0x11);
  EXPECT_EQ(r.byte(2, 511), 0x22);
  EXPECT_EQ(r.byte(2, 512), 0x33);
  EXPECT_EQ(r.byte(3, 1), 0x00);  // dimmer
  EXPECT_EQ(r.byte(3, 2), 0x00);  // the channel without attribute
  EXPECT_EQ(r.byte(3, 3), 0x55);
  EXPECT_EQ(r.byte(64, 506), 0x12);
  EXPECT_EQ(r.byte(64, 507), 0x34);
  EXPECT_EQ(r.byte(64, 512), 0xAB);
  EXPECT_FLOAT_EQ(r.out(3, "dimmer"), 65535.0f);  // rendered, written nowhere
  int lit = 0;
  for (const auto& u : r.e.universes)
    for (auto b : u) lit += b != 0;
  EXPECT_EQ(lit, 3 + 1 + 4);  // nothing else is written (the head's tilt default gives 0x80)
}

TEST(EngineRender, LaterFixturesOverwriteSharedSlots) {
  Rig r;
  r.show({par(1, 1, 1), par(2, 1, 3)});
  set_values(r.e, {{1, "green", 0x1000}, {2, "dimmer", 0x2000}});
  r.frame();
  EXPECT_EQ(r.byte(1, 3), 0x20);
}

// One key read by channels that disagree on the grand master: each channel
// takes it or not, whichever comes first.
TEST(EngineRender, GrandMasterFollowsEachChannelOfASharedKey) {
  Rig r;
  FixtureOut plain_first = par(1, 1, 1);
  plain_first.channels = {chan("dimmer"), chan("dimmer", true)};
  FixtureOut intensity_first = par(2, 1, 10);
  intensity_first.channels = {chan("dimmer", true), chan("dimmer")};
  r.show({plain_first, intensity_first});
  set_values(r.e, {{1, "dimmer", 65535}, {2, "dimmer", 65535}});
  set_master(r.e, 0.5f);
  r.frame();
  EXPECT_EQ(r.byte(1, 1), 0xFF);
  EXPECT_EQ(r.byte(1, 2), 0x80);
  EXPECT_EQ(r.byte(1, 10), 0x80);
  EXPECT_EQ(r.byte(1, 11), 0xFF);
}

// Every written byte is the value rounded as round_to_u16 does, the
// grand master on intensities, whatever the float: values on both sides of
// each rounding edge, on heads (coarse and fine of one key), pars and a row
// of one-channel dimmers longer than one pass takes at a time.
TEST(EngineRender, ChannelBytesRoundEveryValueExactly) {
  Rig r;
  std::vector<FixtureOut> patch;
  std::uint32_t id = 1;
  for (std::uint32_t k = 0; k < 9; ++k) patch.push_back(head(id++, 1, 1 + 7 * k));
  for (std::uint32_t k = 0; k < 9; ++k) patch.push_back(par(id++, 2, 1 + 4 * k));
  for (std::uint32_t k = 0; k < 43; ++k) {
    FixtureOut dimmer = par(id++, 3, 1 + k);
    dimmer.channels = {chan("dimmer", true)};
    patch.push_back(dimmer);
  }
  r.show(patch);
  r.frame();
  const float tricky[] = {0.49999997f, 0.5f,       0.50000006f, 1.4999999f,    127.5f,   127.49999f,
                          -0.0f,       -1e-30f,    1e-30f,      std::nanf(""), INFINITY, -INFINITY,
                          65534.5f,    65534.496f, 65535.0f,    65535.5f,      255.99998f, 32767.5f, 256.5f};
  for (float master : {1.0f, 0.3f, 0.0f}) {
    std::size_t k = 0;
    for (const FixtureOut& f : patch)
      for (const ChannelOut& ch : f.channels) r.e.render.values[slot_of(r.e, f.id, ch.attr)] = tricky[k++ % std::size(tricky)];
    write_channels(r.e, master);
    for (const FixtureOut& f : patch) {
      for (std::size_t c = 0; c < f.channels.size(); ++c) {
        const ChannelOut& ch = f.channels[c];
        float x = r.e.render.values[slot_of(r.e, f.id, ch.attr)];
        if (ch.intensity) x = x * master;
        const std::uint16_t v = round_to_u16(x);
        const std::uint8_t want = ch.fine ? static_cast<std::uint8_t>(v & 0xFF) : static_cast<std::uint8_t>(v >> 8);
        EXPECT_EQ(r.byte(f.universe, f.address + static_cast<std::uint32_t>(c)), want)
            << f.id << " " << ch.attr << " " << x;
      }
    }
  }
}

TEST(EngineRender, ActiveLook) {
  Rig r;
  MatrixLook a, b;
  a.pattern = MatrixPattern::Rainbow;
  b.pattern = MatrixPattern::Stars;
  CueOut with_a = cue({});
  with_a.matrix = a;
  CueOut with_b = cue({});
  with_b.matrix = b;
  r.show({par(1, 1, 1)}, {executor(1, {with_a}, 2), executor(2, {with_b}, 1), executor(3, {cue({})}, 3)});
  r.frame();
  EXPECT_FALSE(r.e.active_look);
  exec_level(r.e, 2, 0.4f);
  exec_level(r.e, 1, 0.7f);
  exec_go(r.e, 3);
  r.frame(0.02);
  ASSERT_TRUE(r.e.active_look);
  EXPECT_EQ(r.e.active_look->pattern, MatrixPattern::Rainbow);  // priority 2 over 1; 3 has no look
  EXPECT_FLOAT_EQ(r.e.active_look_level, 0.7f);
  MatrixLook mine;
  mine.pattern = MatrixPattern::Checker;
  set_matrix(r.e, mine);
  r.frame(0.02);
  EXPECT_EQ(r.e.active_look->pattern, MatrixPattern::Checker);
  EXPECT_FLOAT_EQ(r.e.active_look_level, 1.0f);
  set_matrix(r.e, std::nullopt);
  r.frame(0.02);
  EXPECT_EQ(r.e.active_look->pattern, MatrixPattern::Rainbow);
}

TEST(EngineRender, SameStateSameBytes) {
  Rig r1;
  r1.show({head(1, 1, 1), head(2, 1, 20), par(3, 1, 40)},
          {executor(1, {cue({{1, "dimmer", 40000}, {2, "dimmer", 50000}, {3, "dimmer", 30000}}, 3.0f)})});
  set_effects(r1.e, {EffectSpec{EffectKind::Circle, {1, 2}, 4.0f, 1.0f, {}},
                     EffectSpec{EffectKind::Sparkle, {1, 2, 3}, 1.0f, 1.0f, {}}});
  exec_go(r1.e, 1);
  r1.frame();
  r1.frame(0.37);
  // A copy of the engine renders exactly the same frames.
  Rig r2;
  r2.e = r1.e;
  r2.now = r1.now;
  for (int k = 0; k < 5; ++k) {
    r1.frame(0.13);
    r2.frame(0.13);
    ASSERT_EQ(r1.e.universes, r2.e.universes);
    ASSERT_EQ(output_map(r1.e), output_map(r2.e));
  }
  // Frozen: the clock, the beat and every byte stand still.
  set_frozen(r1.e, true);
  const auto before = r1.e.universes;
  const double clock = r1.e.clock, beat = r1.e.beat;
  r1.frame(0.3);
  r1.frame(0.3);
  EXPECT_EQ(r1.e.clock, clock);
  EXPECT_EQ(r1.e.beat, beat);
  EXPECT_EQ(r1.e.universes, before);
  set_frozen(r1.e, false);
  r1.frame(0.3);
  EXPECT_NE(r1.e.universes, before);
}

TEST(EngineRender, FrameClock) {
  Rig r;
  r.frame();
  EXPECT_EQ(r.e.clock, 0.0);  // the first frame has dt 0
  r.frame(3.0);               // a stalled machine advances by 0.5 s only
  EXPECT_EQ(r.e.clock, 0.5);
  EXPECT_EQ(r.e.beat, 1.0);  // 120 bpm
  set_masters(r.e, Masters{10.0f, 1.0f, 0.0f, 0.0f});
  set_bpm(r.e, 0.5f);  // kept at 20
  r.frame(0.5);
  EXPECT_DOUBLE_EQ(r.e.beat, 1.0 + 0.5 * 8.0 * 20.0 / 60.0);
  set_masters(r.e, Masters{0.0f, 1.0f, 0.0f, 0.0f});
  r.frame(0.5);
  EXPECT_DOUBLE_EQ(r.e.beat, 1.0 + 0.5 * 8.0 * 20.0 / 60.0 + 0.5 * double(0.05f * 20.0f) / 60.0);
  // A time before the last frame counts as no time.
  r.now -= 1.0;
  r.frame();
  EXPECT_EQ(r.e.clock, 1.5);
}

TEST(EngineRender, LongStretchesOfDimmersMergeAsValueByValue) {
  // Each case renders its cues twice: in patch order, where the frame
  // merges stretches of consecutive dimmers side by side, and reversed,
  // where no two values are on consecutive slots and each merges alone.
  // Both must give the same bytes, map and executor levels at every frame.
  struct Case {
    const char* what;
    std::uint32_t dimmers;  // one-channel dimmers 1..n, then n pars (the first par's dimmer follows theirs)
    std::vector<std::uint32_t> added;  // fixtures cue 2 holds that cue 1 lacks
    float level;
    bool second_layer;  // another executor of the same priority under them
    std::uint16_t dimmer_default;
    bool rising = false;  // each dimmer above the one before: the last holds the layer's level
    std::uint32_t missing = 0;     // a fixture left out of both cues
    std::uint32_t unknown_after = 0;  // a value for a fixture the patch lacks after this one's
  };
  const Case cases[] = {
      {"a stretch with a tail", 37, {}, 1.0f, false, 0},
      {"the tail holds the level", 38, {}, 0.8f, false, 0, true},
      {"exactly 16, at level 0.7", 16, {}, 0.7f, false, 0},
      {"too short to go side by side", 15, {}, 1.0f, false, 0},
      {"a gap breaks the stretch in two", 70, {}, 0.45f, false, 0, false, 33},
      {"a fixture the patch lacks in the middle", 40, {}, 1.0f, false, 0, false, 0, 20},
      {"new fixtures fade from nothing", 50, {3, 4, 5, 30, 31, 32, 33, 34, 35, 36, 37}, 0.9f, false, 0},
      {"over another layer and the defaults", 64, {}, 0.6f, true, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FixtureOut> patch;
    for (std::uint32_t id = 1; id <= c.dimmers; ++id) {
      FixtureOut f = par(id, 1 + (id - 1) / 300, 1 + (id - 1) % 300);
      f.channels = {chan("dimmer", true, false, c.dimmer_default, true)};
      patch.push_back(f);
    }
    for (std::uint32_t k = 0; k < c.dimmers; ++k) patch.push_back(par(c.dimmers + 1 + k, 5, 1 + 4 * (k % 100)));
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 1; id <= 2 * c.dimmers; ++id) {
      if (id == c.missing) continue;
      ids.push_back(id);
      if (id == c.unknown_after) ids.push_back(9999);
    }
    auto values = [&](std::uint32_t seed, bool with_added, bool reversed) {
      std::vector<CueValue> v;
      for (std::uint32_t id : ids) {
        const bool added = std::find(c.added.begin(), c.added.end(), id) != c.added.end();
        if (added && !with_added) continue;
        const std::uint32_t level = !c.rising              ? (id * 7919u + seed) % 65536u
                                    : id <= c.dimmers ? seed % 1000u + 100u * id
                                                      : id % 50u;
        v.push_back(CueValue{id, "dimmer", static_cast<std::uint16_t>(level)});
      }
      if (reversed) std::reverse(v.begin(), v.end());
      return v;
    };
    auto play = [&](bool reversed) {
      Rig r;
      std::vector<ExecutorOut> executors = {
          executor(1, {cue(values(11, false, reversed), 1.0f), cue(values(40000, true, reversed), 1.0f)})};
      if (c.second_layer) executors.push_back(executor(2, {cue(values(25000, true, reversed))}));
      r.show(patch, executors);
      exec_level(r.e, 1, c.level);
      if (c.second_layer) exec_go(r.e, 2);
      exec_go(r.e, 1);
      std::vector<std::pair<std::array<Universe, kUniverseCount>, AttrMap<float>>> frames;
      std::vector<std::vector<float>> levels;
      r.frame();
      for (int k = 0; k < 4; ++k) {
        r.frame(0.3);
        if (k == 1) exec_go(r.e, 1);  // the next cue from mid-fade
        frames.emplace_back(r.e.universes, output_map(r.e));
        levels.push_back(r.e.executor_out);
      }
      const ResolvedCue& first = r.ex(1).resolved[0];
      return std::make_tuple(frames, levels, first.dense.size());
    };
    const auto [side_by_side, side_levels, stretches] = play(false);
    const auto [one_by_one, one_levels, none] = play(true);
    EXPECT_EQ(none, 0u);
    if (c.dimmers >= 16) {
      EXPECT_GT(stretches, 0u);
    }
    ASSERT_EQ(side_by_side.size(), one_by_one.size());
    for (std::size_t k = 0; k < side_by_side.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(side_by_side[k].first, one_by_one[k].first);
      EXPECT_EQ(side_by_side[k].second, one_by_one[k].second);
      EXPECT_EQ(side_levels[k], one_levels[k]);
    }
  }
}

TEST(EngineRender, OneAttributeOfManyFixturesReadsAsEachAlone) {
  // Before any frame, on the frame's own layout, and on the last frame of
  // an earlier layout (a new show, no frame since): output_values gives
  // what output_value gives each fixture, the fallback where it has none.
  Rig r;
  const auto agree = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* attr : {"dimmer", "red", "pan", "zoom"}) {
      std::vector<float> many(3 * 7, -5.0f);
      output_values(r.e, attr, 0, 7, 42.0f, many.data() + 1, 3);
      for (std::uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(many[1 + 3 * k], output_value(r.e, k, attr).value_or(42.0f)) << attr << " " << k;
        EXPECT_EQ(many[3 * k], -5.0f);  // the stride's gaps stay as they were
      }
    }
  };
  agree("before any frame");
  r.show({par(1, 1, 1), par(2, 1, 5), head(4, 1, 20)},
         {executor(1, {cue({{1, "dimmer", 60000}, {2, "red", 123}, {4, "pan", 777}})})});
  exec_go(r.e, 1);
  r.frame();
  agree("on the frame's layout");
  r.show({par(3, 1, 1), par(5, 2, 1)});
  agree("on an earlier layout's frame");
  r.frame(0.02);
  agree("on the new layout");
}
