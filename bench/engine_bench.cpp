// The engine's frame on a full rig: 64 universes patched with 2048 moving
// heads (16-bit pan/tilt/dimmer, colour) and 2048 pars, eight executors
// crossfading full cues, effects on a quarter of the fixtures, every head
// aimed at a floor point.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/engine.hpp"
#include "engine/executor.hpp"
#include "engine/frame.hpp"
#include "engine/programmer.hpp"
#include "engine/render.hpp"
#include "engine/show_install.hpp"

using namespace brivane;

namespace {

constexpr std::uint32_t kHeadsPerUniverse = 32;  // 32 x 12 channels
constexpr std::uint32_t kParsPerUniverse = 32;   // 32 x 4 channels

ChannelOut ch(const char* attr, bool intensity, bool fine = false, std::uint16_t def = 0) {
  return ChannelOut{attr, fine, def, intensity, true};
}

struct Show {
  std::vector<FixtureOut> fixtures;
  std::vector<ExecutorOut> executors;
  AimSetup aim;
  std::vector<std::uint32_t> heads, pars;
};

Show make_show() {
  Show s;
  std::uint32_t id = 1;
  for (std::uint32_t u = 1; u <= kUniverseCount; ++u) {
    std::uint32_t address = 1;
    for (std::uint32_t k = 0; k < kHeadsPerUniverse; ++k, ++id) {
      FixtureOut f;
      f.id = id;
      f.universe = u;
      f.address = address;
      f.channels = {ch("pan", false, false, 32768), ch("pan", false, true, 32768), ch("tilt", false, false, 32768),
                    ch("tilt", false, true, 32768), ch("dimmer", true), ch("dimmer", true, true),
                    ch("red", false), ch("green", false), ch("blue", false), ch("white", false),
                    ch("color", false), ch("shutter", false, false, 65535)};
      address += 12;
      s.fixtures.push_back(f);
      s.heads.push_back(id);
      AimFixture a;
      a.id = id;
      a.x = static_cast<float>(k % 8) - 4.0f;
      a.y = static_cast<float>(u % 8) - 4.0f;
      a.h = 6.0f;
      a.pan_deg = 540;
      a.tilt_deg = 270;
      a.pan_sign = 1;
      a.tilt_sign = 1;
      a.calibrated = true;
      a.home = static_cast<std::uint16_t>(1 + id % 8);
      a.window = {1000, 64000, 2000, 63000};
      s.aim.fixtures.push_back(a);
    }
    for (std::uint32_t k = 0; k < kParsPerUniverse; ++k, ++id) {
      FixtureOut f;
      f.id = id;
      f.universe = u;
      f.address = address;
      f.channels = {ch("dimmer", true), ch("red", false), ch("green", false), ch("blue", false)};
      address += 4;
      s.fixtures.push_back(f);
      s.pars.push_back(id);
    }
  }
  for (std::uint16_t p = 1; p <= 8; ++p)
    s.aim.points.push_back(AimPoint{p, static_cast<float>(p) - 4.5f, static_cast<float>(p % 3) * 2.0f});

  // Eight executors, two full cues each (every head: dimmer, colour, pan,
  // tilt, aim; every par: dimmer and colour), fading over ten minutes.
  for (std::uint8_t e = 1; e <= 8; ++e) {
    ExecutorOut ex;
    ex.id = e;
    ex.priority = e % 2;
    for (int c = 0; c < 2; ++c) {
      CueOut cue;
      cue.fade = 600.0f;
      auto v = [&](std::uint32_t f, const char* attr, int salt) {
        cue.values.push_back(CueValue{f, attr, static_cast<std::uint16_t>((f * 977 + salt * 131 + e * 71 + c * 37) & 0xFFFF)});
      };
      for (std::uint32_t f : s.heads) {
        v(f, "dimmer", 1);
        v(f, "red", 2);
        v(f, "green", 3);
        v(f, "blue", 4);
        v(f, "pan", 5);
        v(f, "tilt", 6);
        if (e <= 2) cue.values.push_back(CueValue{f, "aim", static_cast<std::uint16_t>(1 + (f + e + c) % 8)});
      }
      for (std::uint32_t f : s.pars) {
        v(f, "dimmer", 7);
        v(f, "red", 8);
        v(f, "green", 9);
        v(f, "blue", 10);
      }
      if (e == 3) cue.effects.push_back(EffectSpec{EffectKind::Pulse, {s.pars.begin(), s.pars.begin() + 256}, 2, 1, {}});
      ex.cues.push_back(std::move(cue));
    }
    s.executors.push_back(std::move(ex));
  }
  return s;
}

struct Rig {
  SharedEngine shared;
  MonoTime now = MonoTime{} + std::chrono::hours(1);
  Show show = make_show();

  Rig() {
    Engine& e = shared.engine;
    apply_show_to_engine(e, show.fixtures, show.executors, show.aim);
    // A quarter of the fixtures run programmer effects.
    std::vector<std::uint32_t> moving(show.heads.begin(), show.heads.begin() + 512);
    std::vector<std::uint32_t> level(show.pars.begin(), show.pars.begin() + 512);
    set_effects(e, {EffectSpec{EffectKind::Circle, moving, 4, 1, {}}, EffectSpec{EffectKind::Chase, level, 4, 1, {}}});
    step();
    for (std::uint8_t x = 1; x <= 8; ++x) {
      exec_go(e, x);
      exec_level(e, x, 0.5f + 0.05f * x);
    }
    for (int k = 0; k < 5; ++k) step();
    for (std::uint8_t x = 1; x <= 8; ++x) exec_go(e, x);  // crossfade into cue 1
    step();
  }
  void step() {
    now += std::chrono::milliseconds(20);
    engine_frame_step(shared.engine, now);
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_Frame(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    r.step();
    benchmark::DoNotOptimize(r.shared.engine.universes[0][0]);
  }
  state.counters["slots"] = static_cast<double>(rendered_frame(r.shared.engine).count);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// The same frame while the aim points move every frame, so no head can reuse
// its last aiming result.
void BM_FrameMovingPoints(benchmark::State& state) {
  Rig& r = rig();
  std::vector<AimPoint> points = r.show.aim.points;
  float drift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    drift += 0.001f;
    for (auto& p : points) p.x += drift;
    set_points(r.shared.engine, points);
    state.ResumeTiming();
    r.step();
    benchmark::DoNotOptimize(r.shared.engine.universes[0][0]);
  }
}
BENCHMARK(BM_FrameMovingPoints)->Unit(benchmark::kMicrosecond);

void BM_GetOutput(benchmark::State& state) {
  Rig& r = rig();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = get_output(r.shared);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetOutput)->Unit(benchmark::kMicrosecond);

void BM_Go(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) exec_go(r.shared.engine, 4);
}
BENCHMARK(BM_Go)->Unit(benchmark::kMicrosecond);

void BM_ApplyShow(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) apply_show_to_engine(r.shared.engine, r.show.fixtures, r.show.executors, r.show.aim);
}
BENCHMARK(BM_ApplyShow)->Unit(benchmark::kMillisecond);

// The two halves of set_show: building the tables without the engine lock,
// and the exchange that holds it (what the output thread waits for), with
// the old tables freed after it.
void BM_PrepareShow(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    PreparedShow p = prepare_show(r.show.fixtures, r.show.executors, r.show.aim);
    benchmark::DoNotOptimize(p.fixtures.data());
  }
}
BENCHMARK(BM_PrepareShow)->Unit(benchmark::kMillisecond);

// The same patch and aiming without cue lists: what a show sent while only
// patching costs.
void BM_PreparePatch(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    PreparedShow p = prepare_show(r.show.fixtures, {}, r.show.aim);
    benchmark::DoNotOptimize(p.fixtures.data());
  }
}
BENCHMARK(BM_PreparePatch)->Unit(benchmark::kMillisecond);

void BM_InstallShow(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<PreparedShow>(prepare_show(r.show.fixtures, r.show.executors, r.show.aim));
    state.ResumeTiming();
    install_show(r.shared.engine, *p);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InstallShow)->Unit(benchmark::kMillisecond);

// The first frame after a show was installed rebuilds the output map for
// the new layout: the other time a set_show costs the frame loop.
void BM_FirstFrameAfterShow(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<PreparedShow>(prepare_show(r.show.fixtures, r.show.executors, r.show.aim));
    install_show(r.shared.engine, *p);
    p.reset();
    state.ResumeTiming();
    r.step();
  }
}
BENCHMARK(BM_FirstFrameAfterShow)->Unit(benchmark::kMillisecond);

// The program's CPU rig: 64 x 512 one-channel dimmers, one executor
// crossfading all of them between full and out, a GO every 50 frames (one
// second), so every channel is always fading.
// The crossfade rig of 64 x 512 one-channel dimmers, both cues on one
// executor, playing.
void crossfade_rig(Engine& e) {
  std::vector<FixtureOut> fixtures;
  CueOut full, out;
  full.fade = out.fade = 1.0f;
  for (std::uint32_t u = 1; u <= kUniverseCount; ++u)
    for (std::uint32_t a = 1; a <= kUniverseSize; ++a) {
      FixtureOut f;
      f.id = static_cast<std::uint32_t>(fixtures.size()) + 1;
      f.universe = u;
      f.address = a;
      f.channels = {ch("dimmer", true)};
      full.values.push_back(CueValue{f.id, "dimmer", 65535});
      out.values.push_back(CueValue{f.id, "dimmer", 0});
      fixtures.push_back(std::move(f));
    }
  ExecutorOut ex;
  ex.id = 1;
  ex.cues = {full, out};
  apply_show_to_engine(e, std::move(fixtures), {ex}, AimSetup{});
  exec_level(e, 1, 1.0f);
  exec_go(e, 1);
}

void BM_FrameDimmerCrossfade(benchmark::State& state) {
  Engine e;
  crossfade_rig(e);
  MonoTime now = MonoTime{} + std::chrono::hours(1);
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 50 == 0) exec_go(e, 1);
    now += std::chrono::milliseconds(20);
    engine_frame_step(e, now);
    benchmark::DoNotOptimize(e.universes[0][0]);
  }
}
BENCHMARK(BM_FrameDimmerCrossfade)->Unit(benchmark::kMicrosecond);

// The page's get_output {since} on that rig: four frames apart, every value
// moved, so the answer is the list of values.
void BM_GetOutputCrossfadeList(benchmark::State& state) {
  SharedEngine shared;
  crossfade_rig(shared.engine);
  MonoTime now = MonoTime{} + std::chrono::hours(1);
  std::uint64_t since = 0;
  std::size_t bytes = 0;
  int call = 0;
  for (auto _ : state) {
    if (++call % 12 == 0) exec_go(shared.engine, 1);
    for (int k = 0; k < 4; ++k) {
      now += std::chrono::milliseconds(20);
      engine_frame_step(shared.engine, now);
    }
    const auto start = std::chrono::steady_clock::now();
    std::string text = get_output(shared, since);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    since = shared.engine.output_version;
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetOutputCrossfadeList)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
