// Tube pixels laid over the tube node's universes: node choice, range,
// colour order, gamma, cut LEDs.
#include <gtest/gtest.h>

#include "tubes/tube_config.hpp"
#include "tubes/tube_overlay.hpp"
#include "tubes/tube_render.hpp"
#include "tubes/tube_state.hpp"

using namespace brivane;

namespace {

// The engine and the tubes it lights, as the frame loop holds them.
struct Lit : Engine {
  TubeOutput out;
};

const MonoTime kT0 = MonoTime{} + std::chrono::hours(1);

NodeConfig node(std::string id, std::uint32_t artnet_start, std::uint32_t count) {
  NodeConfig n;
  n.id = std::move(id);
  n.universe_start = 3;
  n.universe_count = count;
  n.artnet_start = artnet_start;
  return n;
}

// One tube whose LEDs sit at the given slots, all showing `rgb`.
Lit engine_at(std::vector<LedSlot> slots, std::array<std::uint8_t, 3> rgb, ColorOrder order = ColorOrder::Rgb,
                 float gamma = 1.0f) {
  TubesConfig s = default_tubes_config();
  s.color_order = order;
  s.gamma = gamma;
  s.tubes = {{"A", TubeZone::Matrix, 1, static_cast<std::uint32_t>(slots.size()), TubeDir::Up, 0, 1}};
  Lit e;
  rebuild_tube_maps(e.out, s);
  e.out.leds.slots = {std::move(slots)};
  e.out.test = std::make_pair(TubeTest{TubeTestKind::Color, 0, rgb}, kT0);
  return e;
}

std::vector<Universe> frames(std::size_t n, std::uint8_t fill) {
  std::vector<Universe> f(n);
  for (auto& u : f) u.fill(fill);
  return f;
}

}  // namespace

TEST(TubeOverlay, ColourOrders) {
  const struct {
    ColorOrder order;
    std::array<int, 3> bytes;
  } cases[] = {{ColorOrder::Rgb, {10, 20, 30}}, {ColorOrder::Rbg, {10, 30, 20}}, {ColorOrder::Grb, {20, 10, 30}},
               {ColorOrder::Gbr, {20, 30, 10}}, {ColorOrder::Brg, {30, 10, 20}}, {ColorOrder::Bgr, {30, 20, 10}}};
  for (const auto& c : cases) {
    Lit e = engine_at({{0, 0}}, {10, 20, 30}, c.order);
    auto f = frames(1, 7);
    overlay_tubes(e, e.out, node("tubes", 0, 1), f, kT0);
    EXPECT_EQ((std::array<int, 3>{f[0][0], f[0][1], f[0][2]}), c.bytes) << int(c.order);
    EXPECT_EQ(f[0][3], 7);  // slots no LED reaches keep the rendered bytes
  }
}

TEST(TubeOverlay, Gamma) {
  Lit e = engine_at({{0, 0}}, {128, 255, 0}, ColorOrder::Rgb, 2.2f);
  auto f = frames(1, 0);
  overlay_tubes(e, e.out, node("tubes", 0, 1), f, kT0);
  EXPECT_EQ(f[0][0], 56);
  EXPECT_EQ(f[0][1], 255);
  EXPECT_EQ(f[0][2], 0);
  Lit flat = engine_at({{0, 0}}, {128, 1, 254}, ColorOrder::Rgb, 1.0005f);
  overlay_tubes(flat, flat.out, node("tubes", 0, 1), f, kT0);
  EXPECT_EQ((std::array<int, 3>{f[0][0], f[0][1], f[0][2]}), (std::array<int, 3>{128, 1, 254}));
  // The table follows the settings: a new gamma replaces it.
  TubesConfig s = flat.out.config;
  s.gamma = 0.5f;
  rebuild_tube_maps(flat.out, s);
  EXPECT_EQ(flat.out.leds.gamma[64], 128);  // sqrt(64/255) × 255 = 127.75
}

TEST(TubeOverlay, RangeAndCutLeds) {
  // Art-Net universes 4..6 are this node's routes 0..2.
  Lit e = engine_at({{3, 0}, {4, 0}, {6, 510}, {7, 0}, {5, 511}, {4, 3}}, {1, 2, 3});
  auto f = frames(3, 9);
  overlay_tubes(e, e.out, node("tubes", 4, 3), f, kT0);
  EXPECT_EQ(f[0][0], 1);
  EXPECT_EQ(f[0][2], 3);
  EXPECT_EQ(f[0][3], 1);
  EXPECT_EQ(f[2][510], 1);  // cut by the end of the universe: leading channels kept
  EXPECT_EQ(f[2][511], 2);
  EXPECT_EQ(f[1][511], 1);
  EXPECT_EQ(f[1][0], 9);
  for (int i = 0; i < 510; ++i) ASSERT_EQ(f[2][i], 9);
  // Fewer copies than the node's count: the missing routes are not written.
  auto short_frames = frames(1, 9);
  overlay_tubes(e, e.out, node("tubes", 4, 3), short_frames, kT0);
  EXPECT_EQ(short_frames[0][0], 1);
  // An Art-Net range at the top of the 32-bit space does not wrap around.
  Lit top = engine_at({{0, 0}}, {1, 2, 3});
  auto g = frames(2, 9);
  overlay_tubes(top, top.out, node("tubes", 4294967295u, 2), g, kT0);
  EXPECT_EQ(g[1][0], 9);
  EXPECT_EQ(g[0][0], 9);
}

// (A test pattern on the tube node replaces the pixels too: the frame loop
// sends the pattern instead of the overlay, see the Art-Net output suite.)
TEST(TubeOverlay, OnlyTheTubeNode) {
  Lit e = engine_at({{0, 0}}, {1, 2, 3});
  auto f = frames(1, 9);
  overlay_tubes(e, e.out, node("lumieres", 0, 1), f, kT0);
  EXPECT_EQ(f[0][0], 9);
  overlay_tubes(e, e.out, node("Tubes", 0, 1), f, kT0);  // ids compare byte for byte
  EXPECT_EQ(f[0][0], 9);
  overlay_tubes(e, e.out, node("tubes", 0, 1), f, kT0);
  EXPECT_EQ(f[0][0], 1);
}

// The preview and the wire carry the same colours: for every look, the
// overlay with RGB order and no gamma writes exactly the rendered bytes.
TEST(TubeOverlay, WireEqualsPreview) {
  Lit e;
  TubesConfig s = default_tubes_config();
  rebuild_tube_maps(e.out, s);
  NodeConfig n = node("tubes", 0, 19);
  for (int p = 0; p <= int(MatrixPattern::FlipSides); ++p) {
    for (int m = 0; m <= int(MatrixMotion::Strobe); m += 3) {
      MatrixLook l;
      l.pattern = MatrixPattern(p);
      l.colors = {{250, 10, 40}, {0, 90, 200}};
      l.motion = MatrixMotion(m);
      l.beats = 2.0f;
      l.size = 0.3f;
      l.level = 0.8f;
      e.active_look = l;
      e.active_look_level = 1.0f;
      e.beat = 13.37 + p;
      std::vector<std::uint8_t> preview = render_tubes(e, e.out, kT0);
      auto f = frames(19, 0);
      overlay_tubes(e, e.out, n, f, kT0);
      std::size_t k = 0;
      for (const auto& tube : e.out.leds.slots)
        for (const LedSlot& slot : tube) {
          for (int c = 0; c < 3; ++c) ASSERT_EQ(f[slot.universe][slot.offset + c], preview[3 * k + c]) << p << "/" << m;
          ++k;
        }
    }
  }
}
