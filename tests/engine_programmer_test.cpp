// Programmer commands: values and fades, clearing, pulses, masters, get_output.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <regex>

#include "engine_rig.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace brivane::testing;

// Sends programmer commands to an engine and checks both the state they leave behind and what the
// following frame shows. A command writes into the engine's values, fades, pulses, effects or
// masters; a frame then turns these into float output, and get_output gives that output as rounded
// JSON. Nothing reaches the output until a frame has run, so the tests alternate commands and
// frames with chosen time steps. The Rig tests work on a bare engine, while the get_output tests
// use a SharedEngine and hold its mutex around engine calls. The later tests ask again with a
// version they already hold, and check which form the answer takes.
TEST(EngineProgrammer, FadesFollowTheFadeMaster) {
  Rig r;
  r.show({par(1, 1, 1)});
  r.frame();
  set_masters(r.e, Masters{1.0f, 1.0f, 0.0f, 2.0f});
  set_values(r.e, {{1, "dimmer", 40000}, {1, "red", 40000}});  // red has no fade
  r.frame(0.5);
  // The fourth master is the fade time, here 2 s. After 0.5 s a quarter of the way from 0 to 40000
  // is done, which gives 10000.
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 10000.0f);
  EXPECT_FLOAT_EQ(r.out(1, "red"), 40000.0f);
  // A new value during the fade starts from what the last frame showed.
  set_values(r.e, {{1, "dimmer", 0}});
  EXPECT_FLOAT_EQ(r.e.fades.at(AttrKey{1, "dimmer"}).from, 10000.0f);
  r.frame(1.0 / 2);
  // The new fade runs 10000 to 0 over a full 2 s of its own, so 0.5 s takes off a quarter: 7500.
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 7500.0f);
  // Three steps of 0.5 s rather than one of 1.5 s, because a frame advances the engine clock by at
  // most 0.5 s however late it comes.
  r.frame(0.5);
  r.frame(0.5);
  r.frame(0.5);  // 2 s after the change: the fade ends in this frame
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 0.0f);
  EXPECT_TRUE(r.e.fades.empty());
  // Fade master 0: the value jumps.
  set_masters(r.e, Masters{1.0f, 1.0f, 0.0f, 0.0f});
  set_values(r.e, {{1, "dimmer", 30000}});
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 30000.0f);
}

TEST(EngineProgrammer, FadeStartsFromDefaultWhenNeverRendered) {
  Rig r;
  FixtureOut f = par(1, 1, 1);
  f.channels[0].default_value = 2000;
  r.show({f});
  set_masters(r.e, Masters{1.0f, 1.0f, 0.0f, 1.0f});
  // No frame has run, so there is no shown value to start from and the channel's default, 2000,
  // takes its place. Fixture 7 is in no patch and so has no channel to fade.
  set_values(r.e, {{1, "dimmer", 4000}, {7, "dimmer", 4000}});
  EXPECT_FLOAT_EQ(r.e.fades.at(AttrKey{1, "dimmer"}).from, 2000.0f);
  EXPECT_FALSE(r.e.fades.count(AttrKey{7, "dimmer"}));  // not patched: no fade, stored anyway
  EXPECT_EQ(r.e.values.at(AttrKey{7, "dimmer"}), 4000);
  // The first frame has a time step of 0, so the fade is still at its start.
  r.frame();
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 2000.0f);
  // The rig gives -1 for a key the output lacks, which no rendered value here can be mistaken for.
  EXPECT_EQ(r.out(7, "dimmer"), -1.0f);
}

TEST(EngineProgrammer, NullRemovesValueAndFade) {
  Rig r;
  r.show({par(1, 1, 1)}, {executor(1, {cue({{1, "dimmer", 50000}})})});
  exec_go(r.e, 1);
  // Five seconds keep the fade unfinished while the value is removed, so the test covers a fade
  // cut off midway.
  set_masters(r.e, Masters{1.0f, 1.0f, 0.0f, 5.0f});
  set_values(r.e, {{1, "dimmer", 100}});
  r.frame();
  // A null does not fade back: value and fade go at once, and the next frame shows the executor's
  // 50000 that lay beneath them.
  set_values(r.e, {{1, "dimmer", std::nullopt}});
  EXPECT_TRUE(r.e.values.empty());
  EXPECT_TRUE(r.e.fades.empty());
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 50000.0f);
}

TEST(EngineProgrammer, ClearValues) {
  Rig r;
  r.show({par(3, 1, 1), par(4, 1, 5)});
  // Gives each kind of programmer state something to lose: a value for both fixtures, one effect
  // they share, one effect of fixture 3 alone, and a pulse on an attribute without a value.
  auto fill = [&] {
    set_values(r.e, {{3, "dimmer", 100}, {4, "dimmer", 200}});
    set_effects(r.e, {EffectSpec{EffectKind::Pulse, {3, 4}, 1, 1, {}}, EffectSpec{EffectKind::Pulse, {3}, 1, 1, {}}});
    pulse_attr(r.e, {3}, "red", 9, 1000);
  };
  fill();
  // Clearing by fixture takes fixture 3 out of each effect's list and drops an effect whose list
  // becomes empty. {3, 4} becomes {4}, and {3} disappears.
  clear_values(r.e, std::vector<std::uint32_t>{3});
  EXPECT_EQ(r.e.values.size(), 1u);
  ASSERT_EQ(r.e.effects.size(), 1u);
  EXPECT_EQ(r.e.effects[0].fixtures, std::vector<std::uint32_t>{4});
  EXPECT_EQ(r.e.pulses.size(), 1u);  // pulses stay
  r.frame();
  EXPECT_FLOAT_EQ(r.out(3, "dimmer"), 0.0f);
  EXPECT_FLOAT_EQ(r.out(3, "red"), 9.0f);
  // An empty list names no fixture and clears nothing, whereas nullopt below clears all values and
  // effects. Mixing the two up would wipe the programmer for an empty selection.
  clear_values(r.e, std::vector<std::uint32_t>{});
  EXPECT_EQ(r.e.effects.size(), 1u);
  fill();
  clear_values(r.e, std::nullopt);
  EXPECT_TRUE(r.e.values.empty());
  EXPECT_TRUE(r.e.effects.empty());
  r.frame(0.02);
  EXPECT_FLOAT_EQ(r.out(4, "dimmer"), 0.0f);
}

TEST(EngineProgrammer, PulsesReplaceAndCap) {
  Rig r;
  r.show({par(1, 1, 1), par(2, 1, 5)});
  r.frame();
  pulse_attr(r.e, {1, 2}, "dimmer", 100, 1000);
  // Same fixture and attribute as one of the pulses above, so it replaces that one instead of
  // adding a third, and goes to the end. That is why fixture 2 comes first afterwards.
  pulse_attr(r.e, {1}, "dimmer", 200, 120000);
  ASSERT_EQ(r.e.pulses.size(), 2u);
  EXPECT_EQ(r.e.pulses[0].fixture, 2u);
  EXPECT_EQ(r.e.pulses[1].value, 200);
  // The end is a time on the engine clock in seconds. 120000 ms would be 120 s, but a pulse lasts
  // at most 30 s, and the clock still stands at 0.
  EXPECT_DOUBLE_EQ(r.e.pulses[1].until, 30.0);
  // While frozen a pulse does not expire.
  set_frozen(r.e, true);
  // These 1.5 s exceed fixture 2's pulse of 1 s, so it would be gone if the end were measured in
  // real time. The engine clock stands still while frozen.
  r.frame(0.5);
  r.frame(0.5);
  r.frame(0.5);
  EXPECT_EQ(r.e.pulses.size(), 2u);
  EXPECT_FLOAT_EQ(r.out(2, "dimmer"), 100.0f);
  set_frozen(r.e, false);
  r.frame(0.5);
  // The clock reaches 1.0, exactly the pulse's end, and the pulse no longer shows in that frame.
  // Fixture 1's pulse runs on to 30.0.
  r.frame(0.5);
  EXPECT_EQ(r.e.pulses.size(), 1u);
  EXPECT_FLOAT_EQ(r.out(2, "dimmer"), 0.0f);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 200.0f);
}

TEST(EngineProgrammer, FrozenFadeHolds) {
  Rig r;
  r.show({par(1, 1, 1)});
  r.frame();
  set_masters(r.e, Masters{1.0f, 1.0f, 0.0f, 1.0f});
  set_values(r.e, {{1, "dimmer", 40000}});
  r.frame(0.25);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 10000.0f);
  set_frozen(r.e, true);
  r.frame(0.5);
  r.frame(0.5);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 10000.0f);
  set_frozen(r.e, false);
  r.frame(0.25);
  // Only the 0.25 s on each side of the freeze count, so the fade is half done at 20000. Had the
  // frozen second counted, it would have finished at 40000.
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 20000.0f);
}

TEST(EngineProgrammer, MastersAreKeptInRange) {
  Engine e;
  // Pairs of the tempo sent and the tempo kept, which stays within 20 to 400. The grand master
  // below stays within 0 to 1.
  const std::pair<float, float> bpm[] = {{10, 20}, {1000, 400}, {128.5f, 128.5f}, {-5, 20}};
  for (auto [in, kept] : bpm) {
    set_bpm(e, in);
    EXPECT_EQ(e.bpm, kept) << in;
  }
  const std::pair<float, float> master[] = {{1.5f, 1.0f}, {-1, 0}, {0.25f, 0.25f}};
  for (auto [in, kept] : master) {
    set_master(e, in);
    EXPECT_EQ(e.master, kept) << in;
  }
  // Limits on these belong to the reader, not the setter: when a frame advances the beat, a speed
  // of 10 counts as 8 and a speed of 0 as 0.05.
  set_masters(e, Masters{20.0f, -3.0f, 720.0f, 9.0f});  // stored unclamped
  EXPECT_EQ(e.speed, 20.0f);
  EXPECT_EQ(e.size, -3.0f);
  EXPECT_EQ(e.phase, 720.0f);
  EXPECT_EQ(e.fade, 9.0f);
}

TEST(EngineProgrammer, RoundingToSixteenBits) {
  // Halves round up, values outside 0 to 65535 stop at the nearer end, and NaN gives 0.
  // 0.49999997f catches the shortcut of adding 0.5f and truncating: that float sum rounds to 1.0
  // and would give 1 instead of 0.
  const std::pair<float, int> cases[] = {{65535.4f, 65535}, {-3.0f, 0},       {127.5f, 128}, {127.49f, 127},
                                         {0.5f, 1},         {1e30f, 65535},  {-0.5f, 0},    {65534.5f, 65535},
                                         {std::nanf(""), 0}, {INFINITY, 65535}, {0.49999997f, 0},
                                         {1.4999999f, 1},   {-INFINITY, 0},  {65534.496f, 65534}};
  for (auto [v, n] : cases) EXPECT_EQ(round_to_u16(v), n) << v;
}

// The frame's one rounding pass gives round_to_u16 of every present value, 0 for an absent one.
TEST(EngineProgrammer, RoundingAFrameIsRoundingEachValue) {
  const float values[] = {0.0f,     0.49999997f, 0.5f,     1.5f,         127.49f,    65534.49f, 65534.5f,
                          65535.0f, 65535.9f,    1e9f,     -1.0f,        -0.0f,      std::nanf(""),
                          INFINITY, -INFINITY,   16777216.0f, 3e-39f /* subnormal */};
  constexpr std::size_t n = sizeof values / sizeof values[0];
  // Any nonzero flag means present, so 7 must act like 1. Code that compared the flag with 1 would
  // pass without this case.
  for (std::uint32_t present : {1u, 0u, 7u}) {
    std::vector<std::uint32_t> flags(n, present);
    // Starts from a number no case expects, so an element that round_frame failed to write shows
    // up, including a 0 for an absent value.
    std::vector<std::uint16_t> out(n, 12345);
    round_frame(values, flags.data(), out.data(), n);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(out[i], present ? round_to_u16(values[i]) : 0) << values[i] << " present " << present;
  }
  // Lengths that leave a tail after the vector steps.
  std::vector<float> many(37);
  // Runs from -3 up to 63771, with halves at the odd indexes. 37 values leave 1 over after steps
  // of 4, and 5 after steps of 8 or 16.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<float>(i) * 1771.5f - 3.0f;
  std::vector<std::uint32_t> flags(many.size(), 1);
  // One absent value among present ones, since the loop above gives all elements the same flag.
  flags[5] = 0;
  std::vector<std::uint16_t> out(many.size());
  round_frame(many.data(), flags.data(), out.data(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(out[i], i == 5 ? 0 : round_to_u16(many[i])) << i;
}

TEST(EngineProgrammer, GetOutput) {
  SharedEngine s;
  FixtureOut tube;
  // The tube gets no address and no value, yet it must appear in the map with its channel
  // defaults, 65535 and 0.
  tube.id = 100000;
  tube.channels = {chan("dimmer", false, false, 65535, true), chan("red", false, false, 0, true)};
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {par(12, 1, 1), tube},
                         {executor(1, {cue({{12, "dimmer", 255}}, 1.0f)})}, AimSetup{});
    exec_go(s.engine, 1);
    engine_frame_step(s.engine, MonoTime{} + std::chrono::seconds(10));
    // One second has passed, but a frame advances by at most 0.5 s. The cue's 1 s fade to 255 is
    // therefore halfway, at 127.5, which rounds to 128.
    engine_frame_step(s.engine, MonoTime{} + std::chrono::seconds(11));
  }
  const std::string text = get_output(s);
  EXPECT_EQ(text, R"({"12.dimmer":128,"12.red":0,"12.green":0,"12.blue":0,"100000.dimmer":65535,"100000.red":0})");
  auto j = json::parse(text);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->size(), 6u);
  EXPECT_EQ((*j)["12.dimmer"], 128);  // 127.5 halfway through the fade
  EXPECT_EQ((*j)["12.red"], 0);
  EXPECT_EQ((*j)["100000.dimmer"], 65535);
  EXPECT_TRUE((*j)["100000.red"].is_number_unsigned());
  // A new show is seen by get_output only once a frame rendered it.
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {par(5, 1, 1)}, {}, AimSetup{});
  }
  // Still the six keys of the old patch, because get_output reads the last rendered frame and not
  // the show.
  EXPECT_EQ(json::parse(get_output(s))->size(), 6u);
  {
    std::lock_guard lock(s.mutex);
    engine_frame_step(s.engine, MonoTime{} + std::chrono::seconds(12));
  }
  EXPECT_EQ(json::parse(get_output(s))->size(), 4u);
}

TEST(EngineProgrammer, GetOutputEscapesNames) {
  SharedEngine s;
  FixtureOut odd;
  odd.id = 1;
  odd.universe = 1;
  odd.address = 1;
  // A quote and a backslash would break the JSON if written raw. The check goes through the
  // parser, so it holds for any valid way of escaping them and also covers a name outside ASCII.
  odd.channels = {chan("a\"b\\c"), chan("é")};
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {odd}, {}, AimSetup{});
    engine_frame_step(s.engine, MonoTime{});
  }
  auto j = json::parse(get_output(s));
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->contains("1.a\"b\\c"));
  EXPECT_TRUE(j->contains("1.é"));
}

// The output version moves with what the page reads of the output, and only then.
TEST(EngineProgrammer, TheOutputVersionMovesOnlyWhenTheMapDoes) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> change;
    // Whether the frame after the change must raise the version, and then by exactly one, however
    // many values changed.
    bool moves;
  };
  const Case cases[] = {
      {"nothing", [](Rig&) {}, false},
      {"a value set", [](Rig& r) { set_values(r.e, {{1, "red", 1000}}); }, true},
      {"the same value again", [](Rig& r) { set_values(r.e, {{1, "dimmer", 30000}}); }, false},
      {"the master (the map is before it)", [](Rig& r) { set_master(r.e, 0.5f); }, false},
      {"a value that rounds the same", [](Rig& r) { r.e.render.values[0] += 0.01f; }, false},
      {"set_show with the same patch (a new layout, the same map)",
       [](Rig& r) { r.show({par(1, 1, 1), par(2, 1, 5)}); }, false},
      {"set_show moving a fixture to another address (the same map)",
       [](Rig& r) { r.show({par(1, 1, 1), par(2, 2, 100)}); }, false},
      {"set_show with the same fixtures in another order",
       [](Rig& r) { r.show({par(2, 1, 5), par(1, 1, 1)}); }, true},
      {"set_show with another patch", [](Rig& r) { r.show({par(1, 1, 1)}); }, true},
      {"every value at once",
       [](Rig& r) {
         // Eight changes that land in one frame still count as one step of the version.
         std::vector<ValueChange> all;
         for (std::uint32_t f : {1u, 2u})
           for (const char* a : {"dimmer", "red", "green", "blue"}) all.push_back({f, a, 7});
         set_values(r.e, all);
       },
       true},
  };
  for (const Case& c : cases) {
    Rig r;
    r.show({par(1, 1, 1), par(2, 1, 5)});
    set_values(r.e, {{1, "dimmer", 30000}});
    r.frame();
    r.frame(0.02);
    // Read after two frames, so that the value set above is already in the output and cannot be
    // counted as part of the change.
    const std::uint64_t before = r.e.output_version;
    c.change(r);
    r.frame(0.02);
    EXPECT_EQ(r.e.output_version, before + (c.moves ? 1 : 0)) << c.what;
    // Further frames with nothing new must leave the version alone, or a page that polls would
    // never be told "unchanged".
    r.frame(0.02);
    r.frame(0.02);
    EXPECT_EQ(r.e.output_version, before + (c.moves ? 1 : 0)) << c.what << ": frames after it";
  }
  // A fade moves it at every frame that shows another value, then never again.
  Rig r;
  r.show({par(1, 1, 1)});
  r.frame();
  set_masters(r.e, Masters{1.0f, 1.0f, 0.0f, 1.0f});
  set_values(r.e, {{1, "dimmer", 65535}});
  const std::uint64_t start = r.e.output_version;
  // Ten steps of 0.1 s fill the 1 s fade. They lie about 6553 apart, so each frame rounds to a new
  // number and moves the version.
  for (int i = 1; i <= 10; ++i) {
    r.frame(0.1);
    EXPECT_EQ(r.e.output_version, start + i) << "frame " << i;
  }
  r.frame(0.1);
  r.frame(0.1);
  EXPECT_EQ(r.e.output_version, start + 10);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 65535.0f);
}

namespace {

// Asks for the output since a version and parses the answer. Text that does not parse records a
// failure and gives an empty Json, so the calling test goes on; an ASSERT cannot be used in a
// function that returns a value.
json::Json output_since(SharedEngine& s, std::optional<std::uint64_t> since) {
  const std::string text = get_output(s, since);
  auto j = json::parse(text);
  EXPECT_TRUE(j) << text;
  return j ? *j : json::Json();
}

// Runs one frame at an absolute time in seconds. It takes s.mutex itself, so callers close their
// own lock scope first. Callers pass rising times, because a time before the last frame counts as
// no time passed.
void step(SharedEngine& s, double at) {
  std::lock_guard lock(s.mutex);
  engine_frame_step(s.engine, MonoTime{} + std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(at)));
}

}  // namespace

// With the version it holds, a page gets "unchanged", what changed, or the whole map.
TEST(EngineProgrammer, GetOutputSinceAnswersWithWhatChanged) {
  SharedEngine s;
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {par(1, 1, 1), par(2, 1, 5)}, {}, AimSetup{});
  }
  step(s, 1);
  const json::Json whole = *json::parse(get_output(s));
  ASSERT_EQ(whole.size(), 8u);

  // Unknown versions: the whole map, with the version.
  auto first = output_since(s, 0);
  // This version can serve as a base from here on, since its frame has now been answered.
  const std::uint64_t v1 = first["version"].get<std::uint64_t>();
  EXPECT_EQ(first["values"], whole);
  EXPECT_EQ(output_since(s, 987654)["values"], whole);
  EXPECT_EQ(output_since(s, v1), json::parse(R"({"version":)" + std::to_string(v1) + R"(,"unchanged":true})").value());
  EXPECT_EQ(get_output(s, v1), R"({"version":)" + std::to_string(v1) + R"(,"unchanged":true})");

  {
    std::lock_guard lock(s.mutex);
    set_values(s.engine, {{1, "red", 1000}, {2, "blue", 65535}});
  }
  step(s, 2);
  auto d = output_since(s, v1);
  const std::uint64_t v2 = d["version"].get<std::uint64_t>();
  EXPECT_EQ(v2, v1 + 1);
  EXPECT_EQ(d["changed"], json::parse(R"({"1.red":1000,"2.blue":65535})").value());
  // "gone" is there even when no key left, so a page can read it without checking for it.
  EXPECT_EQ(d["gone"], json::Json::array());
  EXPECT_FALSE(d.contains("values"));

  // A key gone from the map (as a conditional key that aiming no longer inserts).
  {
    std::lock_guard lock(s.mutex);
    Engine& e = s.engine;
    // The edit goes into a copy, so the frame that output_frame pointed to keeps its old values.
    // The copy has the same keys, so the layout counts as unchanged and a diff remains possible.
    auto frame = std::make_shared<LastFrame>(*e.output_frame);
    const std::int32_t slot = frame->keys->find(2, "green");
    // find gives a negative slot for an unknown key, which must not be used as an index.
    ASSERT_GE(slot, 0);
    frame->present[slot] = 0;
    frame->values[frame->keys->find(1, "dimmer")] = 500.4f;
    e.output_frame = frame;
    // No frame step runs here to raise the version. Without this line, a request with v2 would be
    // told "unchanged".
    ++e.output_version;
  }
  d = output_since(s, v2);
  EXPECT_EQ(d["version"], v2 + 1);
  EXPECT_EQ(d["changed"], json::parse(R"({"1.dimmer":500})").value());
  EXPECT_EQ(d["gone"], json::parse(R"(["2.green"])").value());
  // From further back, both steps at once.
  d = output_since(s, v1);
  EXPECT_EQ(d["changed"], json::parse(R"({"1.dimmer":500,"1.red":1000,"2.blue":65535})").value());
  EXPECT_EQ(d["gone"], json::parse(R"(["2.green"])").value());

  // A new layout: the whole map.
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {par(1, 1, 1)}, {}, AimSetup{});
  }
  step(s, 3);
  // v2 + 1 was answered just above and is still known, so the whole map comes from the change of
  // layout, not from a forgotten version.
  d = output_since(s, v2 + 1);
  EXPECT_EQ(d["version"], v2 + 2);
  EXPECT_EQ(d["values"], *json::parse(get_output(s)));
  EXPECT_EQ(d["values"].size(), 4u);

  // Only the last few answered frames are kept: an old one gets the whole map.
  for (int i = 0; i < 12; ++i) {
    {
      std::lock_guard lock(s.mutex);
      // A different number each round, so that each frame gets a version of its own. The cast is
      // needed because 100 + i is an int and would narrow inside the braces.
      set_values(s.engine, {{1, "red", static_cast<std::uint16_t>(100 + i)}});
    }
    step(s, 4 + i);
    // Asking is what makes a frame an answered one. Twelve of them push v2 + 2 out of those kept.
    output_since(s, 0);
  }
  EXPECT_TRUE(output_since(s, v2 + 2).contains("values"));
}

// A diff that would say as much as the map itself, or more, is the values
// alone in the map's order when the keys are the same, else the map.
TEST(EngineProgrammer, GetOutputSinceSendsTheMapWhenEverythingChanged) {
  SharedEngine s;
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {par(1, 1, 1)}, {}, AimSetup{});
  }
  step(s, 1);
  const std::uint64_t v1 = output_since(s, 0)["version"].get<std::uint64_t>();
  {
    std::lock_guard lock(s.mutex);
    // Four different numbers, so the list [1,2,3,4] also proves its order: that of the map's keys.
    set_values(s.engine, {{1, "dimmer", 1}, {1, "red", 2}, {1, "green", 3}, {1, "blue", 4}});
  }
  step(s, 2);
  EXPECT_EQ(get_output(s, v1), R"({"version":)" + std::to_string(v1 + 1) + R"(,"list":[1,2,3,4]})");
  // Every value moved and a key gone: the keys are not the page's, so the map.
  {
    std::lock_guard lock(s.mutex);
    Engine& e = s.engine;
    auto frame = std::make_shared<LastFrame>(*e.output_frame);
    // With blue gone, a bare list of three numbers could not be matched to the four keys the page
    // holds.
    frame->present[frame->keys->find(1, "blue")] = 0;
    for (const char* a : {"dimmer", "red", "green"}) frame->values[frame->keys->find(1, a)] = 60000;
    e.output_frame = frame;
    ++e.output_version;
  }
  EXPECT_EQ(get_output(s, v1 + 1),
            R"({"version":)" + std::to_string(v1 + 2) + R"(,"values":{"1.dimmer":60000,"1.red":60000,"1.green":60000}})");
}

// The values of a map in the order its text holds them.
std::vector<std::uint64_t> values_in_order(const std::string& text) {
  std::vector<std::uint64_t> values;
  auto j = json::parse("[" + std::regex_replace(text.substr(1, text.size() - 2), std::regex(R"("(?:[^"\\]|\\.)*":)"), "") + "]");
  EXPECT_TRUE(j) << text;
  if (j)
    for (const auto& v : *j) values.push_back(v.get<std::uint64_t>());
  return values;
}

// The values alone once they are at most half the delta; either says what the plain map says.
TEST(EngineProgrammer, GetOutputSinceChoosesTheShorterAnswer) {
  struct Case {
    const char* what;
    std::vector<ValueChange> change;
    // The member the answer must hold. Of the eight keys, up to five changed ones are sent by
    // name, and from seven on the list is sent.
    const char* member;
  };
  const Case cases[] = {
      {"one value", {{1, "red", 9}}, "changed"},
      {"three values", {{1, "dimmer", 9}, {1, "red", 9}, {2, "blue", 9}}, "changed"},
      {"five values", {{1, "dimmer", 9}, {1, "red", 9}, {1, "green", 9}, {2, "red", 9}, {2, "blue", 9}}, "changed"},
      {"seven values",
       {{1, "dimmer", 9}, {1, "green", 9}, {1, "blue", 9}, {2, "dimmer", 9}, {2, "red", 9}, {2, "green", 9}, {2, "blue", 9}},
       "list"},
      {"every value",
       {{1, "dimmer", 65535}, {1, "red", 10000}, {1, "green", 9999}, {1, "blue", 1000},
        {2, "dimmer", 999}, {2, "red", 100}, {2, "green", 99}, {2, "blue", 10}},
       "list"},
  };
  for (const Case& c : cases) {
    SharedEngine s;
    {
      std::lock_guard lock(s.mutex);
      apply_show_to_engine(s.engine, {par(1, 1, 1), par(2, 1, 5)}, {}, AimSetup{});
    }
    step(s, 1);
    const std::uint64_t v1 = output_since(s, 0)["version"].get<std::uint64_t>();
    const std::string before = get_output(s);
    {
      std::lock_guard lock(s.mutex);
      // Every value here differs from the 0 it replaces, so the number of changes is also the
      // number of keys a diff must name.
      set_values(s.engine, c.change);
    }
    step(s, 2);
    const std::string plain = get_output(s);
    const json::Json answer = output_since(s, v1);
    EXPECT_EQ(answer["version"], v1 + 1) << c.what;
    EXPECT_TRUE(answer.contains(c.member)) << c.what << ": " << answer.dump();
    if (answer.contains("list")) {
      // The list carries no keys, so it is right only if each number stands where the plain map
      // has it.
      EXPECT_EQ(answer["list"].get<std::vector<std::uint64_t>>(), values_in_order(plain)) << c.what;
    } else if (answer.contains("changed")) {
      // Does what a page would do: lays the changed values over the map it had and must arrive at
      // the new one. The size check then rules out unchanged keys being sent along.
      json::Json applied = *json::parse(before);
      for (const auto& [k, v] : answer["changed"].items()) applied[k] = v;
      EXPECT_EQ(applied, *json::parse(plain)) << c.what;
      EXPECT_EQ(answer["changed"].size(), c.change.size()) << c.what;
    }
  }
}

// Every value from 0 to 65535, in the whole map and in the list, as to_chars writes it.
TEST(EngineProgrammer, GetOutputWritesEveryValueAsToChars) {
  std::vector<FixtureOut> rig;
  // 32768 one-channel fixtures fill 64 universes of 512 slots. That is half of the 65536 possible
  // values, hence the two rounds below.
  for (std::uint32_t i = 0; i < 32768; ++i) {
    FixtureOut f;
    f.id = i + 1;
    f.universe = i / 512 + 1;
    f.address = i % 512 + 1;
    f.channels = {chan("dimmer")};
    rig.push_back(f);
  }
  SharedEngine s;
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, rig, {}, AimSetup{});
  }
  step(s, 1);
  std::uint64_t v = output_since(s, 0)["version"].get<std::uint64_t>();
  for (std::uint32_t half : {0u, 1u}) {
    std::vector<ValueChange> all;
    std::string map = "{", list = "[";
    for (std::uint32_t i = 0; i < 32768; ++i) {
      // 7919 is odd and so shares no factor with 32768, which makes i * 7919 % 32768 hit each
      // number below 32768 exactly once, in mixed order. The second round adds 32768 for the upper
      // half.
      const auto value = static_cast<std::uint16_t>(half * 32768 + (i * 7919) % 32768);
      all.push_back({i + 1, "dimmer", value});
      char digits[8];
      // to_chars writes no terminating zero, so the string ends at the pointer it returns.
      const std::string text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
      map += (i ? ",\"" : "\"") + std::to_string(i + 1) + ".dimmer\":" + text;
      list += (i ? "," : "") + text;
    }
    {
      std::lock_guard lock(s.mutex);
      set_values(s.engine, all);
    }
    step(s, 2.0 + half);
    EXPECT_EQ(get_output(s), map + "}") << half;
    EXPECT_EQ(get_output(s, v), R"({"version":)" + std::to_string(v + 1) + R"(,"list":)" + list + "]}") << half;
    // The request just made answered this version, so the next round can ask from it.
    v = s.engine.output_version;
  }
}

// Every writer gives a value's digits as to_chars does.
TEST(EngineProgrammer, GetOutputWritesEachValueAsItsDigits) {
  SharedEngine s;
  {
    std::lock_guard lock(s.mutex);
    apply_show_to_engine(s.engine, {par(1, 1, 1)}, {}, AimSetup{});
  }
  step(s, 1);
  const std::uint64_t v1 = output_since(s, 0)["version"].get<std::uint64_t>();
  // Both sides of each change in the number of digits, plus numbers with zeros inside, such as
  // 1009 and 30507, where a writer that works in groups of digits could drop one.
  const std::uint16_t values[] = {0, 1, 9, 10, 11, 99, 100, 101, 909, 999, 1000, 1009, 9099, 9999, 10000, 10001, 30507, 65535};
  std::uint64_t v = v1;
  for (std::uint16_t value : values) {
    {
      std::lock_guard lock(s.mutex);
      set_values(s.engine, {{1, "dimmer", value}, {1, "red", value}, {1, "green", value}, {1, "blue", value}});
    }
    // The version is part of the time so that times keep rising from round to round; the second
    // step of a round comes half a second later.
    step(s, 2.0 + v);
    const std::string n = std::to_string(value);
    EXPECT_EQ(get_output(s), R"({"1.dimmer":)" + n + R"(,"1.red":)" + n + R"(,"1.green":)" + n + R"(,"1.blue":)" + n + "}");
    const std::string since = get_output(s, v);
    v = s.engine.output_version;
    // In the first round the values are 0 already, so no version moves and the answer is no list.
    if (value != 0) {
      EXPECT_EQ(since, R"({"version":)" + std::to_string(v) + R"(,"list":[)" + n + "," + n + "," + n + "," + n + "]}");
    }
    {
      std::lock_guard lock(s.mutex);
      // 65535 is odd, so 65535 - value never equals value: red changes in every round, and as the
      // only key, which calls for the "changed" form.
      set_values(s.engine, {{1, "red", static_cast<std::uint16_t>(65535 - value)}});
    }
    step(s, 2.5 + v);
    EXPECT_EQ(get_output(s, v), R"({"version":)" + std::to_string(v + 1) + R"(,"changed":{"1.red":)" +
                                    std::to_string(65535 - value) + R"(},"gone":[]})");
    v = s.engine.output_version;
  }
}
