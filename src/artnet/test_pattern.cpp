/*
 * Computes test colours purely from the time and the pixel index, with no state kept between
 * calls, so the same inputs give the same frames. Pixels are numbered straight through the node's
 * universes, 170 to each, and the master is applied as each channel becomes a byte.
 */
#include "artnet/test_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brivane {

namespace {

struct Colour {
  float r, g, b;
};

// The hue cycles every 48 pixels and shifts by 0.35 of a cycle per second. For p = 12 at t = 0, h
// is 0.25, h6 is 1.5 and x is 0.5, giving {0.5, 1, 0}.
Colour rainbow(std::uint32_t p, float t) {
  float h = std::fmod(static_cast<float>(p) / 48.0f - 0.35f * t, 1.0f);
  // fmod keeps the sign of its first argument, so h turns negative as t grows. If the sum rounds
  // up to 1, h6 is 6 and the default case yields red.
  if (h < 0.0f) h += 1.0f;
  float h6 = 6.0f * h;
  float x = 1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f);
  switch (static_cast<int>(h6)) {
    case 0: return {1, x, 0};
    case 1: return {x, 1, 0};
    case 2: return {0, 1, x};
    case 3: return {0, x, 1};
    case 4: return {x, 0, 1};
    default: return {1, 0, x};
  }
}

std::uint8_t to_byte(float c, float gm) {
  // Half-white at full master is 127.5, which rounds to 128.
  float v = std::round(c * gm * 255.0f);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Converting a negative or NaN float to an unsigned integer is undefined, so both give 0 here.
std::uint64_t whole(float t) { return t > 0.0f ? static_cast<std::uint64_t>(t) : 0; }

}  // namespace

void pattern_frames(TestPattern pattern, float t, float gm, std::span<Universe> frames) {
  // The lit pixel moves 12 places a second and repeats every 680 pixels, or four universes: at t =
  // 60 it is 720 % 680 = 40.
  const std::uint64_t chase_at = whole(12.0f * t) % 680;
  const std::uint64_t rgb_step = whole(t) % 3;
  for (std::size_t u = 0; u < frames.size(); ++u) {
    Universe& f = frames[u];
    f.fill(0);
    // 170 pixels fill 510 slots; the remaining ones keep the zero from fill.
    for (std::uint32_t k = 0; k < 170; ++k) {
      std::uint32_t p = static_cast<std::uint32_t>(170 * u + k);
      Colour c{0, 0, 0};
      switch (pattern) {
        case TestPattern::Rainbow: c = rainbow(p, t); break;
        case TestPattern::White: c = {0.5f, 0.5f, 0.5f}; break;
        case TestPattern::Rgb: c = rgb_step == 0 ? Colour{1, 0, 0} : rgb_step == 1 ? Colour{0, 1, 0} : Colour{0, 0, 1}; break;
        case TestPattern::Chase: c = (p % 680 == chase_at) ? Colour{1, 1, 1} : Colour{0, 0, 0}; break;
      }
      f[3 * k] = to_byte(c.r, gm);
      f[3 * k + 1] = to_byte(c.g, gm);
      f[3 * k + 2] = to_byte(c.b, gm);
    }
  }
}

float pattern_time(const Engine& engine, MonoTime now) {
  if (now <= engine.epoch) return 0.0f;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - engine.epoch).count();
  // Whole seconds and the remainder are converted separately: 2.5 s becomes 2 + 0.5.
  return static_cast<float>(ns / 1'000'000'000) + static_cast<float>(ns % 1'000'000'000) / 1e9f;
}

float grand_master(const Engine& engine) {
  if (engine.blackout) return 0.0f;
  float m = engine.master;
  if (!(m >= 0.0f)) return 0.0f;  // NaN too
  return std::min(m, 1.0f);
}

// No lock is taken here. Setting a pattern replaces the one running, and clearing a node without
// one does nothing.
void set_test(std::map<std::string, TestPattern>& tests, const std::string& node_id,
              std::optional<TestPattern> pattern) {
  if (pattern)
    tests[node_id] = *pattern;
  else
    tests.erase(node_id);
}

}  // namespace brivane
