// One frame of tube pixels: render_tubes plus the overlay, for the default
// 26 × 120 tubes and for a 64-universe rig of about 10,000 LEDs, under an
// animated pattern (or a simple one with a motion) with followed colours.
#include <benchmark/benchmark.h>

#include "engine/frame.hpp"
#include "engine/show_install.hpp"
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

TubesConfig rig(bool big) {
  TubesConfig s = default_tubes_config();
  if (big) {
    // 64 tubes of 160 LEDs, one per universe: 10,240 LEDs on universes 0..63.
    Generator g = default_generator();
    g.count = 64;
    g.led = 160;
    g.dir = GeneratorDir::Serpentine;
    g.addressing = Addressing::OnePerUniverse;
    s.generator = g;
    s.tubes = generate_tube_table(g, 170);
  }
  s.gamma = 2.2f;
  s.color_order = ColorOrder::Grb;
  return s;
}

void setup(Lit& e, bool big, MatrixPattern pattern, MatrixMotion motion) {
  rebuild_tube_maps(e.out, rig(big));
  // Two followed colours: a colour-wheel fixture and an RGBW fixture, plus a
  // patch of a few hundred fixtures to look them up in.
  // Their values are those a frame rendered: the patch's defaults.
  auto channel = [](const char* attr, std::uint16_t def) { return ChannelOut{attr, false, def, false, false}; };
  std::vector<FixtureOut> patch;
  for (std::uint32_t id = 1; id <= 300; ++id) {
    FixtureOut f;
    f.id = id;
    if (id == 250) {
      f.colors.assign(256, Rgb{10, 200, 30});
      f.channels = {channel("color", 0x2000)};
    }
    if (id == 300)
      f.channels = {channel("red", 40000), channel("green", 1000), channel("blue", 20000), channel("white", 5000)};
    patch.push_back(std::move(f));
  }
  for (std::uint32_t t = 0; t < 64; ++t) {
    FixtureOut f;
    f.id = 100000 + t;
    f.channels = {channel("dimmer", 60000)};
    patch.push_back(std::move(f));
  }
  apply_show_to_engine(e, std::move(patch), {}, AimSetup{});
  engine_frame_step(e, MonoClock::now());
  MatrixLook l;
  l.pattern = pattern;
  l.colors = {{255, 0, 0}, {0, 0, 255}};
  l.motion = motion;
  l.beats = 4.0f;
  l.size = 0.5f;
  l.level = 1.0f;
  l.follow = {std::vector<std::uint32_t>{250}, std::vector<std::uint32_t>{300}};
  e.active_look = l;
  e.active_look_level = 1.0f;
}

void BM_TubeFrame(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  const auto pattern = MatrixPattern(state.range(1));
  const auto motion = MatrixMotion(state.range(2));
  Lit e;
  setup(e, big, pattern, motion);
  NodeConfig node;
  node.id = "tubes";
  node.universe_count = big ? 64 : 19;
  std::vector<Universe> frames(node.universe_count);
  const MonoTime now = MonoClock::now();
  double beat = 0.0;
  for (auto _ : state) {
    e.beat = beat;
    beat += 0.04;
    overlay_tubes(e, e.out, node, frames, now);
    benchmark::DoNotOptimize(frames.data());
    benchmark::ClobberMemory();
  }
  state.counters["leds"] = double(tube_led_count(e.out));
  state.SetItemsProcessed(state.iterations() * std::int64_t(tube_led_count(e.out)));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int big : {0, 1})
    for (int p = 0; p <= int(MatrixPattern::FlipSides); ++p) {
      // Simple patterns under a moving motion (sparkle hashes per LED), animated ones as they are.
      const int motion = p < int(MatrixPattern::Stars) ? int(MatrixMotion::Sparkle) : int(MatrixMotion::Still);
      b->Args({big, p, motion});
    }
  b->ArgNames({"big", "pattern", "motion"});
}
BENCHMARK(BM_TubeFrame)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace
