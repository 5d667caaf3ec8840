// Tube colours: looks, motions, followed colours, the tubes' own dimmer and
// override colour, wiring tests, brightness and grand master.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tubes/tube_config.hpp"
#include "tubes/tube_render.hpp"
#include "tubes/tube_state.hpp"
#include "engine_rig.hpp"

using namespace brivane;
using brivane::testing::rendered;

namespace {

// The engine and the tubes it lights, as the frame loop holds them.
struct Lit : Engine {
  // Starts without maps: until rebuild_tube_maps has run on it, rendering gives no bytes at all.
  TubeOutput out;
};

using Bytes = std::vector<std::uint8_t>;
using Px = std::array<int, 3>;

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// `count` matrix tubes at pos 1..count, each `leds` LEDs going up.
Lit engine_with(std::uint32_t count, std::uint32_t leds) {
  TubesConfig s = default_tubes_config();
  s.tubes.clear();
  // Positions count from 1 while i counts from 0. Addresses follow on without gaps, three channels
  // per LED: with 2 LEDs per tube the starts are 1, 7, 13.
  for (std::uint32_t i = 0; i < count; ++i)
    s.tubes.push_back({"T" + std::to_string(i), TubeZone::Matrix, i + 1, leds, TubeDir::Up, 0, 1 + 3 * leds * i});
  Lit e;
  rebuild_tube_maps(e.out, s);
  return e;
}

// Defaults to a still look at full level, with motions lasting one beat, so the beat passed to
// play is also the motion's phase and a test names just what it varies.
MatrixLook look(MatrixPattern pattern, std::vector<Rgb> colors, MatrixMotion motion = MatrixMotion::Still,
                float size = 0.0f, MatrixDir dir = MatrixDir::Right) {
  MatrixLook l;
  l.pattern = pattern;
  l.colors = std::move(colors);
  l.motion = motion;
  l.beats = 1.0f;
  l.size = size;
  l.dir = dir;
  l.level = 1.0f;
  return l;
}

// Sets the beat directly instead of running the engine's clock, so a test can jump to any phase.
// The next render picks it up.
void play(Engine& e, MatrixLook l, double beat, float weight = 1.0f) {
  e.active_look = std::move(l);
  e.active_look_level = weight;
  e.beat = beat;
}

// k counts LEDs through the whole table, tube after tube: LED i of tube t is t × LEDs per tube +
// i. Widening to int lets expected values be written as plain numbers.
Px led(const Bytes& b, std::size_t k) { return {b[3 * k], b[3 * k + 1], b[3 * k + 2]}; }

// Kept well after the clock's zero so that a test can also ask for a moment before it.
const MonoTime kT0 = MonoTime{} + std::chrono::hours(1);

}  // namespace

TEST(TubeRender, DarkWithoutLookOrOverride) {
  Lit e;
  rebuild_tube_maps(e.out, default_tubes_config());
  Bytes b = render_tubes(e, e.out, kT0);
  ASSERT_EQ(b.size(), 9360u);
  // 26 × 120 × 3 bytes: tubes with nothing to show still get their bytes, set to 0, whereas an
  // engine without maps gets an empty buffer.
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 9360);
  Lit none;
  EXPECT_TRUE(render_tubes(none, none.out, kT0).empty());
}

TEST(TubeRender, TubeOverrideWithAndWithoutLook) {
  Lit e = engine_with(3, 2);
  AttrMap<float> shown;
  // Brightness is read at render time, so writing it here needs no rebuild of the maps.
  e.out.config.brightness = 0.5f;
  e.master = 0.8f;
  // The tubes' own values sit under ids starting at 100000, so 100002 is tube 2, whose two LEDs
  // are 4 and 5. Values run from 0 to 65535.
  shown[{100002, "red"}] = 65535.0f;
  shown[{100002, "mix"}] = 65535.0f;
  shown[{100002, "dimmer"}] = 65535.0f;
  // Edits to shown reach the engine through this call, so it is repeated after each change.
  rendered(e, shown);
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 4), (Px{102, 0, 0}));  // 255 × 0.5 × 0.8
  EXPECT_EQ(led(b, 5), (Px{102, 0, 0}));
  EXPECT_EQ(led(b, 0), (Px{0, 0, 0}));
  // At full mix the tube's own colour hides the look on tube 2. Tube 0 has no values of its own
  // and takes the look: 255 × 0.5 × 0.8 = 102 in green.
  play(e, look(MatrixPattern::Solid, {kGreen}), 0.0);
  b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 4), (Px{102, 0, 0}));
  EXPECT_EQ(led(b, 0), (Px{0, 102, 0}));
  // Half mix, half dimmer on tube 0.
  shown[{100000, "mix"}] = 32767.5f;
  shown[{100000, "blue"}] = 65535.0f;
  shown[{100000, "dimmer"}] = 32767.5f;
  rendered(e, shown);
  e.out.config.brightness = 1.0f;
  e.master = 1.0f;
  b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{0, 64, 64}));  // (0,127.5,127.5) × 0.5 = 63.75
}

TEST(TubeRender, SolidLookLevelsAndGrandMaster) {
  Lit e = engine_with(2, 3);
  play(e, look(MatrixPattern::Solid, {kRed}), 3.7);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(led(render_tubes(e, e.out, kT0), k), (Px{255, 0, 0}));
  // A look without colours counts as white, not as dark.
  play(e, look(MatrixPattern::Solid, {}), 0.0);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 5), (Px{255, 255, 255}));
  // 255 × 0.5 = 127.5, which rounds up to 128.
  play(e, look(MatrixPattern::Solid, {kRed}), 0.0, 0.5f);  // a cue at executor level 0.5
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0), (Px{128, 0, 0}));
  MatrixLook dim = look(MatrixPattern::Solid, {kRed});
  dim.level = 1.5f;  // clamped to 1
  play(e, dim, 0.0);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0), (Px{255, 0, 0}));
  // The grand master is limited to 1 as well, so it cannot push a colour beyond 255.
  e.master = 2.0f;
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0), (Px{255, 0, 0}));
  e.blackout = true;
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 18);
  // A buffer too short for every LED gets the whole tubes that fit, nothing past its end.
  e.blackout = false;
  // A tube takes 3 × 3 = 9 bytes, so the 13 offered hold one tube and part of the next. Bytes 9 to
  // 12 must keep their 7 although they lie inside the span, and byte 13 lies outside it.
  Bytes shorter(14, 7);
  render_tubes_into(e, e.out, kT0, std::span<std::uint8_t>(shorter).first(13));
  EXPECT_EQ(led(shorter, 2), (Px{255, 0, 0}));
  EXPECT_EQ(led(shorter, 3), (Px{7, 7, 7}));
  EXPECT_EQ(shorter[13], 7);
}

TEST(TubeRender, SimplePatterns) {
  Lit e = engine_with(2, 2);  // x: 0.25 and 0.75; y: 0.25 and 0.75
  // The two LEDs are opposite corners of the picture, so a mix-up of direction on either axis
  // exchanges or changes their colours. The y axis grows upwards: under topBottom the LED at y
  // 0.25 shows the second colour. The gradient gives 200 × 0.25 = 50 and 200 × 0.75 = 150, and
  // pointing it down reads 1 − y, which exchanges them. The checker agrees at both corners because
  // they are diagonal neighbours. The rainbow at x 0.25 is hue 90°, halfway from yellow to green:
  // 127.5, rounded to 128, in red.
  struct Case {
    const char* what;
    MatrixLook l;
    double beat;
    Px led0, led3;  // tube 0 LED 0 (0.25, 0.25); tube 1 LED 1 (0.75, 0.75)
  } cases[] = {
      {"halves right", look(MatrixPattern::Halves, {kRed, kBlue}), 0.0, {255, 0, 0}, {0, 0, 255}},
      {"halves left", look(MatrixPattern::Halves, {kRed, kBlue}, MatrixMotion::Still, 0, MatrixDir::Left), 0.0,
       {0, 0, 255}, {255, 0, 0}},
      {"halves swapped", look(MatrixPattern::Halves, {kRed, kBlue}, MatrixMotion::Swap), 0.6, {0, 0, 255},
       {255, 0, 0}},
      {"halves not yet swapped", look(MatrixPattern::Halves, {kRed, kBlue}, MatrixMotion::Swap), 0.4,
       {255, 0, 0}, {0, 0, 255}},
      {"topBottom", look(MatrixPattern::TopBottom, {kRed, kBlue}), 0.0, {0, 0, 255}, {255, 0, 0}},
      {"alternate", look(MatrixPattern::Alternate, {kRed, kBlue}), 0.0, {255, 0, 0}, {0, 0, 255}},
      {"alternate scrolled", look(MatrixPattern::Alternate, {kRed, kBlue}, MatrixMotion::Scroll), 0.5,
       {0, 0, 255}, {255, 0, 0}},
      {"gradient", look(MatrixPattern::Gradient, {{0, 0, 0}, {200, 0, 0}}), 0.0, {50, 0, 0}, {150, 0, 0}},
      {"gradient down", look(MatrixPattern::Gradient, {{0, 0, 0}, {200, 0, 0}}, MatrixMotion::Still, 0, MatrixDir::Down),
       0.0, {150, 0, 0}, {50, 0, 0}},
      {"center", look(MatrixPattern::Center, {kRed, kBlue}), 0.0, {0, 0, 255}, {0, 0, 255}},
      {"center wide", look(MatrixPattern::Center, {kRed, kBlue}, MatrixMotion::Still, 1.0f), 0.0, {255, 0, 0},
       {255, 0, 0}},
      {"checker", look(MatrixPattern::Checker, {kRed, kBlue}), 0.0, {255, 0, 0}, {255, 0, 0}},
      {"rainbow", look(MatrixPattern::Rainbow, {kRed}), 0.0, {128, 255, 0}, {128, 0, 255}},
      {"wave", look(MatrixPattern::Solid, {kRed}, MatrixMotion::Wave), 0.25, {255, 0, 0}, {0, 0, 0}},
      {"pulse", look(MatrixPattern::Solid, {kRed}, MatrixMotion::Pulse), 0.5, {255, 0, 0}, {255, 0, 0}},
      {"pulse low", look(MatrixPattern::Solid, {kRed}, MatrixMotion::Pulse), 0.0, {0, 0, 0}, {0, 0, 0}},
  };
  // One engine serves the whole table, so a case must not depend on what an earlier one rendered.
  for (const auto& c : cases) {
    play(e, c.l, c.beat);
    Bytes b = render_tubes(e, e.out, kT0);
    EXPECT_EQ(led(b, 0), c.led0) << c.what;
    EXPECT_EQ(led(b, 3), c.led3) << c.what;
  }
}

TEST(TubeRender, RainbowHues) {
  Lit e = engine_with(1, 3);
  // Replaces the computed positions with exact ones, which hold until the maps are rebuilt. As
  // hues, x = 0, 1/6 and 0.5 are 0°, 60° and 180°: red, yellow and cyan. The look's colour list is
  // empty because the rainbow does not need one.
  e.out.points[0] = {{0, 0, 0.0f, 0.0f}, {0, 1, 8.0f / 48.0f, 0.0f}, {0, 2, 0.5f, 0.0f}};
  play(e, look(MatrixPattern::Rainbow, {}), 0.0);
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{255, 0, 0}));
  EXPECT_EQ(led(b, 1), (Px{255, 255, 0}));
  EXPECT_EQ(led(b, 2), (Px{0, 255, 255}));
}

TEST(TubeRender, ChaseMotionAndStrobe) {
  Lit e = engine_with(1, 2);
  // The points are close together so that the edge of the chase has to fall between them: one LED
  // shows 255 × 0.65 = 165.75, rounded to 166, and the other is dark.
  e.out.points[0] = {{0, 0, 0.5f, 0.0f}, {0, 1, 0.6f, 0.0f}};
  play(e, look(MatrixPattern::Solid, {{255, 255, 255}}, MatrixMotion::Chase), 0.5);
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{166, 166, 166}));  // k = 1 − 0.7 × 0.5 = 0.65
  EXPECT_EQ(led(b, 1), (Px{0, 0, 0}));
  // The strobe is lit for the first quarter of a beat: 7.24 has phase 0.24 and is lit, while 0.25
  // exactly is already dark.
  for (double beat : {0.0, 0.1, 1.2, 7.24}) {
    play(e, look(MatrixPattern::Solid, {kRed}, MatrixMotion::Strobe), beat);
    EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0)[0], 255) << beat;
  }
  for (double beat : {0.25, 0.6, 1.9}) {
    play(e, look(MatrixPattern::Solid, {kRed}, MatrixMotion::Strobe), beat);
    EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0)[0], 0) << beat;
  }
  // A point missing from the picture stays dark under a look.
  e.out.points[0].pop_back();
  play(e, look(MatrixPattern::Solid, {kRed}), 0.0);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 1), (Px{0, 0, 0}));
}

TEST(TubeRender, FollowedColours) {
  Lit e = engine_with(2, 1);  // tube 0 at x 0.25 shows A, tube 1 at 0.75 shows B under "halves"
  FixtureOut wheel;
  wheel.id = 5;
  // Entry n carries n in red and 255 − n in green, so the rendered colour tells which entry was
  // picked.
  for (int n = 0; n < 32; ++n) wheel.colors.push_back({std::uint8_t(n), std::uint8_t(255 - n), 7});
  FixtureOut rgbw;
  rgbw.id = 6;
  e.fixtures = {wheel, rgbw};
  AttrMap<float> shown;
  shown[{5, "color"}] = 0x0A80;
  shown[{6, "red"}] = 65535;
  shown[{6, "green"}] = 0;
  shown[{6, "blue"}] = 0;
  shown[{6, "white"}] = 65535;
  // Listed first under slot 0 below, this fixture would turn tube 0 red if it counted. It must be
  // passed over for the next id, 5.
  shown[{77, "red"}] = 65535;  // rendered but not patched
  shown[{77, "green"}] = 0;
  shown[{77, "blue"}] = 0;
  rendered(e, shown);

  // Both stored colours are green, so green in the result means that nothing was followed.
  MatrixLook l = look(MatrixPattern::Halves, {kGreen, kGreen});
  // One entry per colour slot, each a list of fixture ids to try: the first slot follows 77 and
  // then 5, the second follows 6.
  l.follow = {std::vector<std::uint32_t>{77, 5}, std::vector<std::uint32_t>{6}};
  play(e, l, 0.0);
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{10, 245, 7}));     // wheel entry 0x0A80 >> 8
  // White adds to the three channels, giving 131070, 65535 and 65535. Scaling by the largest keeps
  // the hue where clipping would have turned it white.
  EXPECT_EQ(led(b, 1), (Px{255, 128, 128}));  // R 131070 scaled to 65535, G and B to 32767.5
  ASSERT_EQ(e.active_look->colors[0], kGreen);  // the stored look is not changed

  // 65535 >> 8 is 255, far beyond the 32 entries, so the index stops at 31.
  shown[{5, "color"}] = 65535;  // past the table: its last entry
  rendered(e, shown);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0), (Px{31, 224, 7}));
  shown.erase({5, "color"});  // a wheel without a rendered colour yields nothing
  rendered(e, shown);
  // With no colour from either id, the slot falls back to the green stored in the look.
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0), (Px{0, 255, 0}));

  // Amber and UV count as their share of red, green and blue.
  shown.erase({6, "white"});
  shown[{6, "red"}] = 0;
  // 25700 is 100 × 257, which is 100 on the 0 to 255 scale, so the expected bytes are the summed
  // shares times 100.
  shown[{6, "amber"}] = 25700;
  shown[{6, "uv"}] = 25700;
  rendered(e, shown);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 1), (Px{145, 55, 100}));  // 1.45, 0.55, 1.0 × 100

  // Following slot 1 of an empty list fills slot 0 with black, so A is no longer white.
  l = look(MatrixPattern::Halves, {});
  l.follow = {std::nullopt, std::vector<std::uint32_t>{5}};
  shown[{5, "color"}] = 0x0300;
  rendered(e, shown);
  play(e, l, 0.0);
  b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{0, 0, 0}));
  EXPECT_EQ(led(b, 1), (Px{3, 252, 7}));
  // Nothing yields: the list stays empty, A is white.
  l.follow = {std::nullopt, std::vector<std::uint32_t>{99}};
  // Here id 99 is neither patched nor rendered, so no slot is filled and the empty list keeps its
  // meaning of white, unlike the case before.
  play(e, l, 0.0);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 0), (Px{255, 255, 255}));
}

TEST(TubeRender, WiringTests) {
  Lit e = engine_with(3, 4);
  play(e, look(MatrixPattern::Solid, {kGreen}), 0.0);  // tests replace the look
  // Tube 2 owns LEDs 8 to 11. Its first LED is red, its last blue and those between grey, which
  // shows which end the data enters; the other tubes are dark.
  e.out.test = std::make_pair(TubeTest{TubeTestKind::Identify, 2, {}}, kT0);
  Bytes b = render_tubes(e, e.out, kT0);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(led(b, k), (Px{0, 0, 0}));
  EXPECT_EQ(led(b, 8), (Px{255, 0, 0}));
  EXPECT_EQ(led(b, 9), (Px{60, 60, 60}));
  EXPECT_EQ(led(b, 10), (Px{60, 60, 60}));
  EXPECT_EQ(led(b, 11), (Px{0, 0, 255}));

  // Red falls and blue rises over the tube's own length. LED 1 of 4 is a third of the way: 255 ×
  // 2/3 = 170 red and 85 blue, cut to whole numbers before brightness halves them to 85 and 42.5,
  // rounded to 43.
  e.out.test = std::make_pair(TubeTest{TubeTestKind::Gradient, 0, {}}, kT0);
  e.out.config.brightness = 0.5f;
  b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{128, 0, 0}));  // 255 × 0.5, rounded
  EXPECT_EQ(led(b, 1), (Px{85, 0, 43}));  // trunc(170), trunc(85) then × 0.5
  EXPECT_EQ(led(b, 3), (Px{0, 0, 128}));
  e.out.config.brightness = 1.0f;

  e.out.test = std::make_pair(TubeTest{TubeTestKind::Color, 0, {1, 2, 3}}, kT0);
  // LED 5 belongs to the second tube, so the colour test is not limited to the tube number it
  // carries.
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 5), (Px{1, 2, 3}));
  e.blackout = true;
  b = render_tubes(e, e.out, kT0);
  // 3 tubes × 4 LEDs × 3 bytes: blackout wins over a wiring test too.
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 36);
  e.blackout = false;

  Lit one = engine_with(1, 1);
  one.out.test = std::make_pair(TubeTest{TubeTestKind::Identify, 0, {}}, kT0);
  // On a one-LED tube the first LED is also the last, and red for the first end takes precedence.
  EXPECT_EQ(led(render_tubes(one, one.out, kT0), 0), (Px{255, 0, 0}));
  Lit g1 = engine_with(1, 1);  // a one-LED gradient runs over max(n, 2)
  // Dividing by n − 1 would be a division by zero for a single LED; the larger count keeps it at
  // the red end.
  g1.out.test = std::make_pair(TubeTest{TubeTestKind::Gradient, 0, {}}, kT0);
  EXPECT_EQ(led(render_tubes(g1, g1.out, kT0), 0), (Px{255, 0, 0}));
}

TEST(TubeRender, ChaseTestRunsOnTheClock) {
  Lit e = engine_with(4, 2);
  e.out.test = std::make_pair(TubeTest{TubeTestKind::Chase, 0, {}}, kT0);
  e.frozen = true;  // the clock of tests keeps moving with the engine frozen
  // Returns the tube the chase lights at the given time after its start, or -1 for none, and fails
  // if two are lit at once or an unlit tube's first LED is not dark.
  auto lit = [&](double seconds) {
    // Fractional seconds do not convert to the clock's own duration implicitly, hence the cast.
    Bytes b = render_tubes(e, e.out, kT0 + std::chrono::duration_cast<MonoClock::duration>(
                                      std::chrono::duration<double>(seconds)));
    int found = -1;
    for (int t = 0; t < 4; ++t)
      if (led(b, 2 * t) == Px{200, 200, 200} && led(b, 2 * t + 1) == Px{200, 200, 200}) {
        EXPECT_EQ(found, -1);
        found = t;
      } else {
        EXPECT_EQ(led(b, 2 * t), (Px{0, 0, 0}));
      }
    return found;
  };
  EXPECT_EQ(lit(0.0), 0);
  EXPECT_EQ(lit(0.7), 1);
  EXPECT_EQ(lit(2.0), 3);
  // By 2.7 s the chase has made four steps, and 4 mod 4 brings it back to tube 0.
  EXPECT_EQ(lit(2.7), 0);
  EXPECT_EQ(lit(-5.0), 0);  // a start after now counts as no time
}

TEST(TubeRender, Hash) {
  EXPECT_EQ(hash16(0), 0.0f);
  EXPECT_EQ(hash16(12345), hash16(12345));
  // Repeats the mix by hand for input 1: the first shift contributes 0, so the product is the
  // multiplier itself. The low 16 bits over 65535 give a value from 0 to 1. Input 0 stays 0
  // through shifts and multiplication.
  std::uint32_t a = 1 ^ (1 >> 15);
  a *= 0x2C1B3C6Du;
  a ^= a >> 12;
  EXPECT_EQ(hash16(1), static_cast<float>(a & 0xFFFF) / 65535.0f);
}

TEST(TubeRender, AnimatedPatternExamples) {
  Lit e = engine_with(6, 1);  // x = (pos − 0.5) / 6: tube t is chase group t
  // Steps last a sixth of a beat, so beat 0.2 is 0.2 × 6 = 1.2, a fifth into step 1. The flash has
  // by then faded to exp(−0.32), about 0.726, and 255 × 0.726 is 185.
  const float q02 = std::exp(-0.32f);
  play(e, look(MatrixPattern::ChaseGroups, {kRed, kBlue}), 0.0);
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 0), (Px{255, 0, 0}));
  for (int t = 1; t < 6; ++t) EXPECT_EQ(led(b, t), (Px{0, 0, 0}));
  play(e, look(MatrixPattern::ChaseGroups, {kRed, kBlue}), 0.2);
  b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(led(b, 1), (Px{0, 0, int(std::round(255 * q02))}));
  EXPECT_EQ(led(b, 0), (Px{0, 0, 0}));
  // Pointing left mirrors the groups, so step 0 lands on the last tube instead of the first.
  play(e, look(MatrixPattern::ChaseGroups, {kRed, kBlue}, MatrixMotion::Still, 0, MatrixDir::Left), 0.0);
  EXPECT_EQ(led(render_tubes(e, e.out, kT0), 5), (Px{255, 0, 0}));
  // The tiny addition puts the beat past the boundary, where rounding could otherwise leave it in
  // step 0.
  play(e, look(MatrixPattern::ChaseGroups, {kRed, kBlue}, MatrixMotion::Still, 0, MatrixDir::Up), 1.0 / 6.0 + 1e-9);
  b = render_tubes(e, e.out, kT0);  // step 1: groups 1 and 4, colour B
  EXPECT_EQ(led(b, 1), (Px{0, 0, 255}));
  EXPECT_EQ(led(b, 4), (Px{0, 0, 255}));
  EXPECT_EQ(led(b, 2), (Px{0, 0, 0}));

  // The first half of the beat lights even tubes in colour A and the second half odd tubes in
  // colour B. Both samples lie a quarter beat into their half, so they share the faded value 217.
  play(e, look(MatrixPattern::FlipTubes, {kRed, kBlue}), 0.25);
  b = render_tubes(e, e.out, kT0);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(led(b, t), (t % 2 == 0 ? Px{217, 0, 0} : Px{0, 0, 0})) << t;
  play(e, look(MatrixPattern::FlipTubes, {kRed, kBlue}), 0.75);
  b = render_tubes(e, e.out, kT0);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(led(b, t), (t % 2 == 1 ? Px{0, 0, 217} : Px{0, 0, 0})) << t;
  // Splits the picture by position instead: tubes 0 to 2 form the left half.
  play(e, look(MatrixPattern::FlipSides, {kRed, kBlue}), 0.25);
  b = render_tubes(e, e.out, kT0);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(led(b, t), (t < 3 ? Px{217, 0, 0} : Px{0, 0, 0})) << t;
  // Pulse scales an animated pattern's intensity; at phase 0 it is dark.
  play(e, look(MatrixPattern::FlipSides, {kRed, kBlue}, MatrixMotion::Pulse), 0.0);
  b = render_tubes(e, e.out, kT0);
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 18);
}

TEST(TubeRender, AnimatedPatternShapes) {
  Lit e = engine_with(5, 40);
  auto total = [&](const Bytes& b) {
    long s = 0;
    for (auto v : b) s += v;
    return s;
  };
  // At the start of its cycle the curtain has not opened, so nothing is lit.
  play(e, look(MatrixPattern::Curtain, {kRed, kBlue}), 0.0);
  EXPECT_EQ(total(render_tubes(e, e.out, kT0)), 0);
  play(e, look(MatrixPattern::Curtain, {kRed, kBlue}), 0.95);
  Bytes b = render_tubes(e, e.out, kT0);
  EXPECT_GT(total(b), 0);
  // smoothstep(2/3) is about 0.741, leaving 0.259 × 255 = 66; the bound adds one for rounding.
  EXPECT_LE(*std::max_element(b.begin(), b.end()), 67);  // fade-out 1 − smoothstep(2/3) ≈ 0.26
  play(e, look(MatrixPattern::Curtain, {kRed, kBlue}), 1.5);  // odd cycle: colour B
  b = render_tubes(e, e.out, kT0);
  for (std::size_t k = 0; k < b.size(); k += 3) EXPECT_EQ(b[k], 0);

  Lit w = engine_with(1, 50);  // the middle column: both wave lines cross there
  play(w, look(MatrixPattern::WaveLine, {kRed, kBlue}), 0.3);
  b = render_tubes(w, w.out, kT0);
  EXPECT_GT(total(b), 0);
  // No blue at the crossing: where the lines overlap, colour A covers colour B instead of mixing
  // with it.
  for (std::size_t k = 0; k < b.size(); k += 3) EXPECT_EQ(b[k + 2], 0);

  play(e, look(MatrixPattern::Equalizer, {}), 0.1);  // white at the foot to black at the top
  b = render_tubes(e, e.out, kT0);
  // Equal channels mean grey, so the fade from foot to top changes brightness without tinting the
  // white.
  for (std::size_t k = 0; k < b.size(); k += 3) {
    EXPECT_EQ(b[k], b[k + 1]);
    EXPECT_EQ(b[k], b[k + 2]);
  }
  EXPECT_GT(b[0], 0);
  EXPECT_EQ(led(b, 39), (Px{0, 0, 0}));

  // Every animation holds still at one beat, moves with the beat, and lights something.
  for (int p = int(MatrixPattern::Stars); p <= int(MatrixPattern::FlipSides); ++p) {
    const auto pattern = MatrixPattern(p);
    play(e, look(pattern, {kRed, kBlue}, MatrixMotion::Still, 0.5f), 3.3);
    // The second render is five seconds later on the clock but at the same beat. Equal bytes show
    // that these patterns take their motion from the beat alone.
    Bytes first = render_tubes(e, e.out, kT0), again = render_tubes(e, e.out, kT0 + std::chrono::seconds(5));
    EXPECT_EQ(first, again) << p;
    long lit = 0;
    bool moved = false;
    // Light is summed over several beats because a pattern may be dark at one of them. Beat 3.3
    // repeats the reference frame, so any movement has to come from the other five.
    for (double beat : {0.1, 0.35, 0.6, 1.05, 2.7, 3.3}) {
      play(e, look(pattern, {kRed, kBlue}, MatrixMotion::Still, 0.5f), beat);
      Bytes b2 = render_tubes(e, e.out, kT0);
      lit += total(b2);
      moved = moved || b2 != first;
    }
    EXPECT_GT(lit, 0) << p;
    EXPECT_TRUE(moved) << p;
  }
}

TEST(TubeRender, RainTrailsAndSparks) {
  // Size 0: trails of 0.12; nothing lies more than 3 trails above a head
  // (rain falls, so the trail is above), and the head is colour A.
  Lit e = engine_with(8, 200);
  // A step of 0.37 does not divide the beat evenly, so the samples fall at varied phases of the
  // fall.
  for (double beat = 0.0; beat < 4.0; beat += 0.37) {
    play(e, look(MatrixPattern::Rain, {kRed, kBlue}), beat);
    Bytes b = render_tubes(e, e.out, kT0);
    for (std::size_t t = 0; t < 8; ++t) {
      // Walking down each tube, once an LED is lit by a head, LEDs far above stay off.
      int brightest = -1;
      int value = 0;
      for (int i = 0; i < 200; ++i) {
        const Px p = led(b, t * 200 + i);
        // Red plus blue measures brightness whatever the mix of the two colours. The strict
        // comparison keeps the lowest LED among equals.
        if (p[0] + p[2] > value) {
          value = p[0] + p[2];
          brightest = i;
        }
      }
      // 204 is 0.8 × 255. Below that the brightest LED may be well up a trail, where the colour
      // need not be A; above it a head is close and red has to outweigh blue.
      if (value >= 204) {
        EXPECT_GT(led(b, t * 200 + brightest)[0], led(b, t * 200 + brightest)[2]);
      }
    }
  }
}

// The frame loop's tube colours: whatever it skips, its bytes are always what
// a fresh render gives, and the version moves exactly when they change.
TEST(TubeRender, FrameColoursFollowEveryInputAndOnlyMoveWithThem) {
  Lit e = engine_with(3, 2);
  AttrMap<float> shown;
  MonoTime now = kT0;
  // One change to the inputs and whether the rendered bytes must differ after it.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  // The order matters, since a step builds on the state the earlier ones left. The first frame
  // moves although it is dark, because 18 zero bytes replace an empty buffer.
  const std::vector<Step> steps = {
      {"first frame", [] {}, true},
      {"nothing", [] {}, false},
      {"a tube's own colour", [&] {
         // No dimmer is set yet, and the dark frame must still change: a missing dimmer does not
         // count as 0.
         shown[{100001, "red"}] = 65535.0f;
         shown[{100001, "mix"}] = 65535.0f;
         rendered(e, shown);
       }, true},
      {"the same values rendered again", [&] { rendered(e, shown); }, false},
      {"its dimmer", [&] {
         shown[{100001, "dimmer"}] = 32767.5f;
         rendered(e, shown);
       }, true},
      {"a value of another fixture", [&] {
         // Fixture 7 is not a tube, so the engine's values change while the tubes' bytes stay the
         // same and the version must stand still.
         shown[{7, "dimmer"}] = 65535.0f;
         rendered(e, shown);
       }, false},
      {"grand master", [&] { e.master = 0.5f; }, true},
      {"blackout", [&] { e.blackout = true; }, true},
      {"blackout off", [&] { e.blackout = false; }, true},
      {"brightness", [&] {
         TubesConfig s = e.out.config;
         s.brightness = 0.5f;
         rebuild_tube_maps(e.out, s);
       }, true},
      {"the same settings again", [&] { rebuild_tube_maps(e.out, e.out.config); }, false},
      {"a colour test", [&] { set_tube_test(e.out, TubeTest{TubeTestKind::Color, 0, {9, 8, 7}}, now); }, true},
      {"the same test", [&] { set_tube_test(e.out, TubeTest{TubeTestKind::Color, 0, {9, 8, 7}}, now); }, false},
      {"a chase test", [&] { set_tube_test(e.out, TubeTest{TubeTestKind::Chase, 0, {}}, now); }, true},
      {"the chase a second on", [&] { now += std::chrono::milliseconds(700); }, true},
      {"test off, a look", [&] {
         // The test has to go first, because a running test replaces the look.
         set_tube_test(e.out, std::nullopt, now);
         play(e, look(MatrixPattern::Solid, {kBlue}), 0.0);
       }, true},
      {"the look, the same beat", [] {}, false},
      {"look off", [&] { e.active_look.reset(); }, true},
      {"nothing after the look", [] {}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Read after the change, so that the difference measures what render_tube_frame does and not
    // the setters called by the step.
    const std::uint64_t before = e.out.pixels_version;
    EXPECT_EQ(render_tube_frame(e, e.out, now), step.moves);
    EXPECT_EQ(e.out.pixels_version, before + (step.moves ? 1 : 0));
    // Compared on steps that expect no movement too, which catches a skipped frame whose inputs
    // had in fact changed.
    EXPECT_EQ(e.out.frame_pixels, render_tubes(e, e.out, now));
  }
}
