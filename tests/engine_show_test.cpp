// Applying a show to the engine: the patch check and the rebuild.
#include <gtest/gtest.h>

#include "engine_rig.hpp"

using namespace brivane;
using namespace brivane::testing;

TEST(EngineShow, PatchCheck) {
  struct Case {
    std::uint32_t universe, address;
    bool ok;
  };
  const Case cases[] = {{0, 0, true},   {0, 1, false},  {65, 1, false}, {64, 512, true},
                        {1, 513, false}, {1, 1, true},  {99, 0, true},  {4294967295u, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.universe) + "/" + std::to_string(c.address));
    EXPECT_EQ(!check_patch({par(7, c.universe, c.address)}).has_value(), c.ok);
  }
  EXPECT_EQ(check_patch({par(1, 1, 1), par(8, 65, 1), par(9, 1, 513)}),
            "Adresse impossible pour l'appareil 8 : univers 65, adresse 1");
  // The channel count is not tested: a fixture at 512 with four channels passes.
  EXPECT_FALSE(check_patch({par(1, 1, 512)}));
}

TEST(EngineShow, ExecutorsFollowTheirNewCueLists) {
  std::vector<CueOut> six(6, cue({{1, "dimmer", 1000}})), three;
  for (std::uint16_t k = 1; k <= 3; ++k) three.push_back(cue({{1, "dimmer", std::uint16_t(10000 * k)}}));
  Rig r;
  r.show({par(1, 1, 1)}, {executor(1, six, 0), executor(2, six, 2)});
  exec_goto(r.e, 1, 5);
  exec_cue(r.e, 1, 4);
  exec_level(r.e, 1, 0.5f);
  exec_flash(r.e, 2, true);
  r.e.executor_out[0] = 0.25f;
  r.show({par(1, 1, 1)}, {executor(1, three, 1), executor(11, three, 0)});
  const ExecutorState& a = r.ex(1);
  EXPECT_EQ(a.current, 2u);
  EXPECT_EQ(a.next, 0u);
  EXPECT_FLOAT_EQ(a.level, 0.5f);
  EXPECT_EQ(a.priority, 1);
  EXPECT_EQ(a.cues.size(), 3u);
  // An executor missing from the list keeps its id, level and flash, loses cues and priority.
  const ExecutorState& b = r.ex(2);
  EXPECT_TRUE(b.cues.empty());
  EXPECT_FALSE(b.current);
  EXPECT_TRUE(b.flash);
  EXPECT_EQ(b.priority, 0);
  // A new id adds an executor and its out entry; the others keep theirs.
  ASSERT_EQ(r.e.executors.size(), 11u);
  EXPECT_EQ(r.e.executors.back().id, 11);
  ASSERT_EQ(r.e.executor_out.size(), 11u);
  EXPECT_EQ(r.e.executor_out[0], 0.25f);
  EXPECT_EQ(r.e.executor_out[10], 0.0f);
  // The executor plays cue 2 of its new list.
  r.frame();
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 15000.0f);
  EXPECT_FLOAT_EQ(r.e.executor_out[0], 15000.0f / 65535.0f);
}

TEST(EngineShow, ProgrammerIsPrunedToThePatch) {
  Rig r;
  r.show({par(1, 1, 1), par(2, 1, 5), par(3, 0, 0)});
  set_masters(r.e, Masters{1, 1, 0, 3});
  set_values(r.e, {{1, "dimmer", 100}, {2, "dimmer", 200}, {3, "zoom", 300}});
  pulse_attr(r.e, {2, 1, 3}, "red", 5, 1000);
  set_effects(r.e, {EffectSpec{EffectKind::Pulse, {2}, 1, 1, {}}});
  r.frame();
  const auto output = output_map(r.e);
  // Fixture 1 moves: its values stay; fixture 2 leaves: its values, fades and pulses go.
  r.show({par(1, 5, 9), par(3, 0, 0)});
  EXPECT_EQ(r.e.values.size(), 2u);
  EXPECT_EQ(r.e.values.at(AttrKey{1, "dimmer"}), 100);
  EXPECT_EQ(r.e.values.at(AttrKey{3, "zoom"}), 300);
  EXPECT_EQ(r.e.fades.size(), 1u);
  ASSERT_EQ(r.e.pulses.size(), 2u);
  EXPECT_EQ(r.e.pulses[0].fixture, 1u);
  EXPECT_EQ(r.e.pulses[1].fixture, 3u);
  EXPECT_EQ(r.e.effects.size(), 1u);  // programmer effects stay
  EXPECT_EQ(output_map(r.e), output);      // until the next frame
  r.frame(0.02);
  EXPECT_EQ(r.out(2, "dimmer"), -1.0f);
  EXPECT_EQ(r.byte(5, 10), 0);  // fixture 1's red at 5/10 is pulsed to 5 -> byte 0
  EXPECT_GT(r.out(1, "dimmer"), 0.0f);
  // An empty patch removes every programmer value, fade and pulse and both derived maps.
  r.show({});
  EXPECT_TRUE(r.e.values.empty());
  EXPECT_TRUE(r.e.fades.empty());
  EXPECT_TRUE(r.e.pulses.empty());
  EXPECT_TRUE(r.e.channel_flags.empty());
  EXPECT_TRUE(r.e.defaults.empty());
  r.frame(0.02);
  EXPECT_TRUE(output_map(r.e).empty());
  for (const auto& u : r.e.universes)
    for (auto byte : u) ASSERT_EQ(byte, 0);
}

TEST(EngineShow, DerivedMaps) {
  FixtureOut a = head(1, 1, 1);
  a.channels.push_back(chan("aim", true, false, 9));  // loses its flags and default to the pseudo-attribute
  FixtureOut again = par(1, 1, 30);                   // same id: adds only what the first lacks
  again.channels[0].default_value = 77;
  AimFixture setup;
  setup.id = 1;
  setup.calibrated = true;
  setup.home = 4;
  Rig r;
  r.show({a, again}, {}, AimSetup{{setup}, {}});
  EXPECT_EQ(r.e.defaults.at(AttrKey{1, "aim"}), 4);
  EXPECT_FALSE(r.e.channel_flags.at(AttrKey{1, "aim"}).intensity);
  EXPECT_EQ(r.e.defaults.at(AttrKey{1, "dimmer"}), 0);
  EXPECT_TRUE(r.e.defaults.count(AttrKey{1, "red"}));
  EXPECT_EQ(r.e.defaults.size(), 4u + 1u + 3u);  // pan tilt dimmer color, aim, red green blue
}

// The patch's flat table: first insert wins, lookups by key or view, insertion
// order kept across its growth, nothing found in an empty one.
TEST(EngineShow, AttrTableKeepsTheFirstOfEachKeyInInsertionOrder) {
  AttrTable<int> t;
  EXPECT_EQ(t.find(AttrKeyView{1, "dimmer"}), t.end());
  const char* names[] = {"dimmer", "red", "green", "blue", "pan", "tilt", "aim", ""};
  int n = 0;
  for (std::uint32_t id = 3003; id > 0; id -= 7)  // ids descending, far more than the first room
    for (const char* a : names) EXPECT_TRUE(t.try_emplace(AttrKey{id, a}, n++).second);
  EXPECT_FALSE(t.try_emplace(AttrKey{3003, "red"}, -1).second);
  t[AttrKey{7, "tilt"}] = -2;  // an existing key: its value changes, no entry is added
  t[AttrKey{1, "dimmer"}] = -3;
  ASSERT_EQ(t.size(), static_cast<std::size_t>(n) + 1);
  EXPECT_EQ(t.at(AttrKey{3003, "red"}), 1);
  EXPECT_EQ(t.find(AttrKeyView{7, "tilt"})->second, -2);
  EXPECT_EQ(t.count(AttrKeyView{1, "dimmer"}), 1u);
  EXPECT_EQ(t.count(AttrKeyView{2, "dimmer"}), 0u);
  EXPECT_EQ(t.count(AttrKeyView{3003, "dimme"}), 0u);
  EXPECT_EQ(t.find(AttrKeyView{3003, ""})->second, 7);
  EXPECT_THROW(t.at(AttrKey{5, "red"}), std::out_of_range);
  int expected = 0;
  for (const auto& [key, value] : t) {
    if (expected == n) {
      EXPECT_EQ(key, (AttrKey{1, "dimmer"}));
      EXPECT_EQ(value, -3);
    } else if (value != -2) {
      EXPECT_EQ(value, expected);
    }
    ++expected;
  }
  AttrTable<int> other;
  other.swap(t);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(other.at(AttrKey{3003, "dimmer"}), 0);
}

TEST(EngineShow, FadeOutsOfKeysThatLeftThePatchStillCount) {
  Rig r;
  r.show({par(1, 1, 1), par(2, 1, 5)},
         {executor(1, {cue({{1, "dimmer", 40000}, {2, "dimmer", 60000}}), cue({{1, "dimmer", 40000}}, 4.0f)})});
  exec_go(r.e, 1);
  r.frame();
  exec_go(r.e, 1);  // fixture 2 fades out from 60000
  r.show({par(1, 1, 1)}, {executor(1, {cue({{1, "dimmer", 40000}}), cue({{1, "dimmer", 40000}}, 4.0f)})});
  r.frame(0.5);
  EXPECT_FLOAT_EQ(r.e.executor_out[0], 60000.0f * 0.875f / 65535.0f);
  EXPECT_EQ(r.out(2, "dimmer"), -1.0f);
}

// A show is built away from the engine and exchanged into it, and the output
// map is kept when the rendered keys did not change; the result must be the
// engine a full rebuild from its own maps gives, frame after frame, also
// while fade-outs hold keys the new patch dropped (a cue, an effect and a
// movement window of the new show then meet those keys too).
TEST(EngineShow, AnExchangedShowRendersAsAFullRebuild) {
  // 0: the rig; 1: without fixture 2; 2: fixture 4 renumbered 5 (the same
  // slots, other keys).
  auto patch = [](int variant) {
    std::vector<FixtureOut> f = {head(1, 1, 1), par(3, 1, 20), par(variant == 2 ? 5 : 4, 2, 1)};
    if (variant != 1) f.push_back(head(2, 1, 10));
    return f;
  };
  AimSetup aim;
  aim.fixtures = {calibrated_aim(1), calibrated_aim(2)};
  aim.fixtures[1].window = {1000, 30000, 2000, 40000};
  aim.points = {AimPoint{1, 1.0f, 2.0f}};
  const std::vector<ExecutorOut> before = {
      executor(1, {cue({{1, "dimmer", 40000}, {2, "dimmer", 60000}, {2, "pan", 50000}, {3, "red", 9000}}),
                   cue({{1, "dimmer", 20000}, {3, "red", 30000}}, 4.0f)}),
      executor(2, {cue({{4, "dimmer", 65535}, {1, "aim", 1}})}, 1)};
  CueOut fx = cue({{2, "dimmer", 10000}, {2, "pan", 20000}, {4, "blue", 5000}});
  fx.effects.push_back(EffectSpec{EffectKind::Pulse, {2, 3, 4}, 2, 1, {}});
  struct Want {
    std::uint8_t id;
    std::size_t cues;
    std::int32_t priority;
  };
  struct Case {
    const char* name;
    int patch;
    std::vector<ExecutorOut> after;
    std::vector<Want> want;  // the first ExecutorOut of an id gives the cues and the priority
  };
  const Case cases[] = {
      {"the same show again", 0, before, {{1, 2, 0}, {2, 1, 1}, {3, 0, 0}}},
      {"a fixture renumbered", 2, before, {{1, 2, 0}, {2, 1, 1}}},
      {"a fixture leaves during a fade", 1,
       {executor(1, {cue({{1, "dimmer", 40000}}), cue({{1, "dimmer", 20000}, {3, "red", 30000}}, 4.0f)}),
        executor(3, {fx}), executor(2, {cue({{4, "dimmer", 100}})}, 1)},
       {{1, 2, 0}, {2, 1, 1}, {3, 1, 0}}},
      {"twice the same id, one missing, one new", 0,
       {executor(1, {fx, fx}, 2), executor(1, {cue({{3, "dimmer", 1}})}), executor(12, {fx})},
       {{1, 2, 2}, {2, 0, 0}, {12, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig a;
    a.show(patch(0), before, aim);
    set_values(a.e, {ValueChange{3, "green", 12345}, ValueChange{2, "dimmer", 777}});
    exec_level(a.e, 1, 1.0f);
    exec_level(a.e, 2, 0.7f);
    exec_go(a.e, 1);
    exec_go(a.e, 2);
    a.frame();
    a.frame(0.1);
    exec_go(a.e, 1);  // cue 1 fades in; fixture 2 fades out
    a.frame(0.5);
    a.show(patch(c.patch), c.after, aim);
    for (const Want& w : c.want) {
      EXPECT_EQ(a.ex(w.id).cues.size(), w.cues) << int(w.id);
      EXPECT_EQ(a.ex(w.id).priority, w.priority) << int(w.id);
    }
    EXPECT_EQ(a.e.executor_out.size(), a.e.executors.size());

    Rig b;
    b.e = a.e;
    b.now = a.now;
    rebuild_render_layout(b.e);
    for (double dt : {0.0, 0.25, 1.0, 4.0}) {
      a.frame(dt);
      b.frame(dt);
      EXPECT_EQ(a.e.universes, b.e.universes);
      EXPECT_EQ(a.e.executor_out, b.e.executor_out);
      EXPECT_EQ(output_map(a.e), output_map(b.e));
    }
  }
}

// A fade under way goes on from the same start values when the show is sent
// again, whether the patch, the slots or the cue's order changed.
TEST(EngineShow, ARunningFadeGoesOnThroughANewShow) {
  const CueOut into = cue({{1, "dimmer", 60000}, {2, "pan", 0}}, 2.0f);
  const CueOut reordered = cue({{3, "dimmer", 65535}, {2, "pan", 0}, {1, "dimmer", 60000}}, 2.0f);
  struct Case {
    const char* name;
    std::vector<FixtureOut> patch;
    CueOut cue;
  };
  const Case cases[] = {
      {"same show", {par(1, 1, 1), head(2, 1, 10)}, into},
      {"patch in another order", {head(2, 1, 10), par(1, 1, 1)}, into},
      {"cue values in another order, a fixture more", {par(3, 1, 30), head(2, 1, 10), par(1, 1, 1)}, reordered},
  };
  for (const Case& c : cases) {
    Rig r;
    const auto cues = [&](const CueOut& second) { return std::vector<CueOut>{cue({{1, "dimmer", 0}}), second}; };
    r.show({par(1, 1, 1), head(2, 1, 10)}, {executor(1, cues(into))});
    exec_go(r.e, 1);
    r.frame();
    exec_go(r.e, 1);  // dimmer from 0, pan from its default 32768, over 2 s
    r.frame(0.5);
    r.show(c.patch, {executor(1, cues(c.cue))});
    r.frame(0.5);
    EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 30000.0f) << c.name;
    EXPECT_FLOAT_EQ(r.out(2, "pan"), 16384.0f) << c.name;
  }
}
