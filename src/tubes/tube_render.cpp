/*
 * Turns the active look, the tubes' own channel values or a running wiring test into red, green
 * and blue bytes, walking the tubes in table order. Values shared by a whole frame are worked out
 * once from the beat and the look; a simple or an animated pattern function then gives an LED its
 * colour and intensity from its point in the picture. The tube's own colour is mixed in next, and
 * the dimmer, brightness and master scale the result. Random-looking effects hash the column, row
 * and time step, so the same beat gives the same picture. The frame entry at the end skips
 * unchanged inputs and moves pixels_version only when the bytes differ.
 */
#include "tubes/tube_render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/render.hpp"

namespace brivane {

namespace {

using Col = std::array<float, 3>;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
// Tube t reads its channel values under id 100000 + t, so the fourth tube in the table is 100003.
// Reordering the table therefore changes which tube a value reaches.
constexpr std::uint32_t kTubeFixtureBase = 100000;

// The argument order matters: std::max(0.0f, v) keeps its first argument when v is NaN, so NaN
// becomes 0.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// trunc and floor by conversion: without SSE4.1 the library ones are calls,
// and they run several times per LED.
constexpr double kExact = 4503599627370496.0;  // 2^52: from here on every double is whole
// The size test also keeps the integer conversion in range. NaN fails the comparison and is
// returned as it came.
double trunc_fast(double v) {
  return std::fabs(v) < kExact ? static_cast<double>(static_cast<std::int64_t>(v)) : v;
}
// Cuts toward zero, so a negative input gives a negative fraction: -1.25 gives -0.25, not 0.75.
double fract(double v) { return v - trunc_fast(v); }
float smoothstep(float t) {
  // Clamping first lets callers pass unbounded ramps: below 0 stays 0, above 1 stays 1, and 0.25
  // gives 0.0625 * 2.5 = 0.156.
  t = clamp01(t);
  return t * t * (3.0f - 2.0f * t);
}

// floor of a double as a saturating signed 64-bit integer (NaN gives 0).
std::int64_t floor_i64(double v) {
  if (v >= -kExact && v <= kExact) {
    const std::int64_t i = static_cast<std::int64_t>(v);
    // The conversion cuts toward zero, so a negative fraction needs one step down: -1.5 converts
    // to -1, which is above v, and gives -2.
    return static_cast<double>(i) > v ? i - 1 : i;
  }
  if (std::isnan(v)) return 0;
  // The literal rounds to 2^63 as a double, the first value a signed 64-bit integer cannot hold,
  // so >= must catch it before the cast.
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);  // already whole
}
// ... reduced to its low 32 bits, as every hash input is.
std::uint32_t floor_u32(double v) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(floor_i64(v)));
}
// Remainder in 0..m-1 for a positive m: -1 with m = 3 has the C++ remainder -1 and gives 2. Steps
// before beat zero thus still select a valid group.
std::int64_t euclid_mod(std::int64_t v, std::int64_t m) {
  const std::int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Does not limit m: 0 gives a, 1 gives b, and values outside that range would overshoot. Callers
// clamp m where it may leave 0..1.
Col mix(const Col& a, const Col& b, float m) {
  return {a[0] + (b[0] - a[0]) * m, a[1] + (b[1] - a[1]) * m, a[2] + (b[2] - a[2]) * m};
}

// Rounded half away from zero and clamped to 0..255 (NaN gives 0), without
// branches: most LEDs of a sparkling picture flip between dark and lit.
std::uint8_t to_byte(float v) {
  const float c = std::min(255.0f, std::max(0.0f, v));
  // The sum is made in double because in float the largest value below 0.5 plus 0.5 would round up
  // to 1. Here 127.5 gives 128 and 255 stays 255.
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(c) + 0.5));
}

Col col_of(const Rgb& c) { return {float(c[0]), float(c[1]), float(c[2])}; }

// The live colour of a followed fixture, when it has one.
std::optional<Col> followed_colour(const Engine& e, std::uint32_t id) {
  const FixtureOut* fixture = nullptr;
  for (const FixtureOut& f : e.fixtures)
    if (f.id == id) {
      fixture = &f;
      break;
    }
  if (!fixture) return std::nullopt;
  // A fixture with a colour list is read through its "color" channel alone; its red, green and
  // blue values are not consulted.
  if (!fixture->colors.empty()) {
    auto v = output_value(e, id, "color");
    if (!v) return std::nullopt;
    const double raw = std::clamp(std::round(static_cast<double>(*v)), 0.0, 65535.0);
    // The high byte of the 16-bit value is the list index: 770 >> 8 is 3, which in a list of three
    // colours is held at the last index, 2.
    const std::size_t index =
        std::min<std::size_t>(static_cast<std::uint32_t>(raw) >> 8, fixture->colors.size() - 1);
    return col_of(fixture->colors[index]);
  }
  auto red = output_value(e, id, "red");
  auto green = output_value(e, id, "green");
  auto blue = output_value(e, id, "blue");
  // All three primaries must exist, while white, amber and uv count as 0 when absent.
  if (!red || !green || !blue) return std::nullopt;
  const double white = output_value(e, id, "white").value_or(0.0f);
  const double amber = output_value(e, id, "amber").value_or(0.0f);
  const double uv = output_value(e, id, "uv").value_or(0.0f);
  // The extra emitters are folded into the primaries: white lifts all three, amber adds to red and
  // about half to green, uv adds to blue and somewhat to red.
  double rgb[3] = {*red + white + amber + 0.45 * uv, *green + white + 0.55 * amber, *blue + white + uv};
  const double top = std::max({rgb[0], rgb[1], rgb[2]});
  // Scaling all three by the same factor keeps the hue where clamping would wash it out. Red and
  // white both at 65535 give (131070, 65535, 65535), halved and divided by 257 to (255, 128, 128).
  if (top > 65535.0)
    for (double& x : rgb) x *= 65535.0 / top;
  Col out{};
  for (int i = 0; i < 3; ++i) out[i] = float(std::clamp(std::round(rgb[i] / 257.0), 0.0, 255.0));
  return out;
}

// Everything of the look that is the same for every LED of one frame.
struct Frame {
  // These values are fixed before the LED walk and only read during it. Fields for other patterns
  // and motions are filled too, so the pattern functions need no setup of their own.
  MatrixPattern pattern{};
  MatrixMotion motion{};
  MatrixDir dir{};
  double c = 0.0;
  float phi = 0.0f;
  float s = 0.0f;
  float level = 0.0f;  // clamp01(look level)
  float weight = 0.0f;
  Col a{}, b{};
  // simple patterns and motions
  bool swapped = false;
  std::uint32_t h = 0;
  float centre_width = 0.0f;
  float checker_rows = 0.0f;
  float wave_count = 0.0f;
  float chase_head = 0.0f, chase_tail = 0.0f;
  float pulse = 0.0f, strobe = 0.0f;
  std::uint32_t sparkle_seed = 0;
  float sparkle_chance = 0.0f;
  // animated patterns
  bool even_cycle = false, odd_half = false;
  float flip_decay = 0.0f, fade_out = 0.0f;
  std::int64_t step6 = 0, m3 = 0, m6 = 0;
  float step_decay = 0.0f;
  std::uint32_t eq_seed = 0;
  float eq_decay = 0.0f, ring_width = 0.0f, scanner_width = 0.0f, wave_freq = 0.0f,
        wave_half_width = 0.0f, flame_base = 0.0f, star_rows = 0.0f, star_chance = 0.0f,
        drop_chance = 0.0f, drop_travel = 0.0f, trail = 0.0f;
  double two_c = 0.0;
  float scan[4] = {};
  std::uint32_t slow_k = 0, fast_k = 0;
  float slow_t = 0.0f, fast_t = 0.0f;
};

Frame frame_of(const Engine& e, const MatrixLook& look) {
  Frame f;
  f.pattern = look.pattern;
  f.motion = look.motion;
  f.dir = look.dir;
  // Position in cycles of the look: beat 10 with 4 beats per cycle is 2.5. The lower limit of
  // 0.0625 beats prevents a division by zero.
  f.c = e.beat / std::max(static_cast<double>(look.beats), 0.0625);
  // The fraction is taken in double before narrowing; a float holding a large cycle count would
  // leave too few bits for a smooth phase.
  const double phi = fract(f.c);
  f.phi = static_cast<float>(phi);
  f.s = clamp01(look.size);
  f.level = clamp01(look.level);
  f.weight = e.active_look_level;
  const float s = f.s;

  // Colours A and B of this frame's copy of the look, after following.
  Col slot[2] = {{0, 0, 0}, {0, 0, 0}};
  for (std::size_t i = 0; i < 2 && i < look.colors.size(); ++i) slot[i] = col_of(look.colors[i]);
  std::size_t length = look.colors.size();
  for (std::size_t i = 0; i < look.follow.size(); ++i) {
    const auto& ids = look.follow[i];
    if (!ids || ids->empty()) continue;
    // The first listed fixture that has a colour wins, and those without one are passed over. If
    // none has one, the look's own colour stays.
    for (std::uint32_t id : *ids) {
      if (auto colour = followed_colour(e, id)) {
        if (i < 2) slot[i] = *colour;
        // A followed colour can lengthen the list. With no colours of its own and only the second
        // slot followed, the length is 2, so A stays black instead of taking the white default.
        length = std::max(length, i + 1);
        break;
      }
    }
  }
  f.a = length >= 1 ? slot[0] : Col{255, 255, 255};
  f.b = length >= 2 ? slot[1] : Col{0, 0, 0};

  // Counts half cycles; its lowest bit tells which half is running, and is what Swap and the flip
  // patterns alternate on.
  const std::int64_t two = floor_i64(2.0 * f.c);
  f.swapped = f.motion == MatrixMotion::Swap && (two & 1) != 0;
  f.h = f.motion == MatrixMotion::Scroll ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(two)) : 0;
  f.centre_width = 0.05f + 0.45f * s;
  f.checker_rows = std::round(8.0f * s) + 2.0f;
  f.wave_count = std::round(3.0f * s) + 1.0f;
  // The head runs past the edge by exactly the tail's length: at size 1 it ends at 1.58 with a
  // tail of 0.58, so the chase has left the picture when the cycle restarts.
  f.chase_head = f.phi * (1.08f + 0.5f * s);
  f.chase_tail = 0.08f + 0.5f * s;
  f.pulse = 0.5f - 0.5f * std::cos(kTwoPi * f.phi);
  f.strobe = f.phi < 0.25f ? 1.0f : 0.0f;
  // Sparkles are redrawn eight times a cycle. The step is clamped to 32 bits before the cast, so
  // negative time uses step 0.
  const std::int64_t eighth = std::clamp<std::int64_t>(floor_i64(8.0 * f.c), 0, 4294967295ll);
  f.sparkle_seed = static_cast<std::uint32_t>(eighth) * 0xC2B2AE3Du;
  f.sparkle_chance = 0.02f + 0.3f * s;

  f.even_cycle = (floor_i64(f.c) & 1) == 0;
  f.odd_half = (two & 1) != 0;
  f.flip_decay = 1.0f - 0.3f * static_cast<float>(fract(2.0 * f.c));
  // Stays 1 until 85 percent of the cycle, then falls smoothly to 0 at its end, hiding the jump to
  // the next cycle.
  f.fade_out = 1.0f - smoothstep((f.phi - 0.85f) / 0.15f);
  f.step6 = floor_i64(6.0 * f.c);
  f.m3 = euclid_mod(f.step6, 3);
  f.m6 = euclid_mod(f.step6, 6);
  // Flash that starts at 1 on each sixth of a cycle and decays to about 0.2 before the next.
  f.step_decay = std::exp(-1.6f * static_cast<float>(fract(6.0 * f.c)));
  f.eq_seed = (floor_u32(4.0 * f.c) * 0x85EBCA77u) ^ 0xCD7D6731u;
  f.eq_decay = 1.0f - 0.35f * static_cast<float>(fract(4.0 * f.c));
  f.ring_width = 0.04f + 0.05f * s;
  f.scanner_width = 0.05f + 0.15f * s;
  f.wave_freq = 2.0f * s + 1.0f;
  f.wave_half_width = 0.06f + 0.08f * s;
  f.flame_base = 0.4f + 0.25f * s;
  f.star_rows = 14.0f * s + 10.0f;
  f.star_chance = 0.06f + 0.3f * s;
  f.drop_chance = 0.35f + 0.5f * s;
  f.drop_travel = 1.22f + 0.2f * s;
  f.trail = 0.12f + 0.2f * s;
  f.two_c = 2.0 * f.c;
  // Scanner positions swing between 0.02 and 0.98. Each later one repeats the first 0.035 of a
  // cycle behind, forming the trail.
  for (int j = 0; j < 4; ++j)
    f.scan[j] = 0.5f + 0.48f * std::sin(kTwoPi * (f.phi - 0.035f * static_cast<float>(j)));
  // Step number and eased blend for value noise: the candles blend from the noise of step k to
  // that of k + 1, so the next step starts where this one ended.
  f.slow_k = floor_u32(0.8 * f.c);
  f.slow_t = smoothstep(static_cast<float>(fract(0.8 * f.c)));
  f.fast_k = floor_u32(6.0 * f.c);
  f.fast_t = smoothstep(static_cast<float>(fract(6.0 * f.c)));
  return f;
}

// exp(-(d / width)²). Far from the centre it is 0 at once: exp would reach
// denormals there (slow on every CPU), and anything below e^-80 scales no
// colour to even one step of a byte.
float gauss(float d, float width) {
  const float r = d / width;
  const float r2 = r * r;
  return r2 > 80.0f ? 0.0f : std::exp(-r2);
}

// Simple patterns: the colour L and the motion's intensity k.
float simple_pattern(const Frame& f, const LedPoint& pt, Col& out) {
  const std::uint32_t column = static_cast<std::uint32_t>(pt.column);
  float p = 0.0f;
  // p is the position along the look's direction, so the patterns and motions below that use it
  // need no direction cases of their own.
  switch (f.dir) {
    case MatrixDir::Right: p = pt.x; break;
    case MatrixDir::Left: p = 1.0f - pt.x; break;
    case MatrixDir::Up: p = pt.y; break;
    case MatrixDir::Down: p = 1.0f - pt.y; break;
  }
  if (f.motion == MatrixMotion::Scroll) {
    // Shifts the picture with the phase and wraps it: p 0.2 at phase 0.5 gives -0.3, which becomes
    // 0.7. fmod keeps the sign, hence the correction after it.
    p = std::fmod(p - f.phi, 1.0f);
    if (p < 0.0f) p += 1.0f;
  }
  if (f.pattern == MatrixPattern::Rainbow) {
    float u = std::fmod(p, 1.0f);
    if (u < 0.0f) u += 1.0f;
    // Splits the hue circle into six parts, with one channel full, one zero and one ramping by x.
    // u 0.25 gives hh 1.5 and x 0.5, so case 1 yields (0.5, 1, 0).
    const float hh = 6.0f * u;
    const float x = 1.0f - std::fabs(std::fmod(hh, 2.0f) - 1.0f);
    Col c;
    switch (static_cast<int>(hh)) {
      case 0: c = {1, x, 0}; break;
      case 1: c = {x, 1, 0}; break;
      case 2: c = {0, 1, x}; break;
      case 3: c = {0, x, 1}; break;
      case 4: c = {x, 0, 1}; break;
      default: c = {1, 0, x}; break;
    }
    out = {c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f};
  } else {
    float m = 0.0f;
    switch (f.pattern) {
      // Columns alternate by number, not by p; scrolling adds the half-cycle count, so the colours
      // trade places twice a cycle.
      case MatrixPattern::Alternate: m = static_cast<float>((column + f.h) & 1u); break;
      case MatrixPattern::Halves: m = p >= 0.5f ? 1.0f : 0.0f; break;
      case MatrixPattern::Center: m = std::fabs(p - 0.5f) >= f.centre_width ? 1.0f : 0.0f; break;
      case MatrixPattern::TopBottom: m = pt.y < 0.5f ? 1.0f : 0.0f; break;
      case MatrixPattern::Gradient: m = p; break;
      case MatrixPattern::Checker:
        m = static_cast<float>((column + f.h + floor_u32(pt.y * f.checker_rows)) & 1u);
        break;
      default: break;  // solid
    }
    // Exchanges A and B by reversing the mix. Rainbow takes the other branch and is not affected
    // by Swap.
    if (f.swapped) m = 1.0f - m;
    out = mix(f.a, f.b, clamp01(m));
  }
  switch (f.motion) {
    case MatrixMotion::Wave: return 0.5f + 0.5f * std::cos(kTwoPi * (p * f.wave_count - f.phi));
    case MatrixMotion::Chase: {
      const float d = f.chase_head - p;
      // d is the distance behind the head. LEDs ahead of it or beyond the tail are dark; within
      // the tail the intensity falls from 1 to 0.3.
      if (d < 0.0f || d >= f.chase_tail) return 0.0f;
      return 1.0f - 0.7f * d / f.chase_tail;
    }
    case MatrixMotion::Pulse: return f.pulse;
    case MatrixMotion::Sparkle: {
      const std::uint32_t led = static_cast<std::uint32_t>(pt.led);
      const std::uint32_t v = (column * 0x9E3779B1u) ^ f.sparkle_seed ^ (led * 0x85EBCA77u);
      // The comparison gives exactly 0 or 1, so an LED is fully lit or dark for the whole eighth
      // of a cycle.
      return static_cast<float>(hash16(v) < f.sparkle_chance);
    }
    case MatrixMotion::Strobe: return f.strobe;
    default: return 1.0f;
  }
}

// One star layer: a slot of half a cycle that may hold a twinkle.
void star_layer(const Frame& f, std::uint32_t key, std::uint32_t row, std::uint32_t column_mix,
                std::uint32_t phase_salt, double shift, std::uint32_t presence_salt, Col& L, float& q) {
  // The hashed phase offsets each star's half-cycle slots, so stars do not twinkle together. The
  // caller's two layers lie half a slot apart, letting one peak while the other is dark.
  const double u = hash16(key ^ phase_salt) + f.two_c + shift;
  const std::uint32_t k = floor_u32(u);
  // Presence is drawn anew for each slot number k, so a position may twinkle in one slot and stay
  // dark in the next.
  if (!(hash16(((k * 0x83u + row) * 0x85EBCA77u) ^ column_mix ^ presence_salt) < f.star_chance)) return;
  const float e = std::sin(kPi * static_cast<float>(fract(u)));
  // Brightness rises and falls as half a sine over the slot, reaching 0 at both ends where k
  // changes. The brighter layer sets both q and the colour.
  if (e > q) {
    q = e;
    L = hash16((k * 0xC2B2AE3Du + 0x8FBE6859u) ^ key) < 0.5f ? f.a : f.b;
  }
}

// What an animation computes per column, kept while the LEDs walked belong
// to the same column (a tube's LEDs all do), so it is computed once per tube.
struct ColumnMemo {
  // The largest value stands for no column yet, so the first LED walked fills the memo.
  std::uint64_t column = std::numeric_limits<std::uint64_t>::max();
  // sparks and rain: per drop layer, whether a drop exists and where it is
  bool drop[2] = {};
  float pos[2] = {};
  // candles: flame height and fast noise; equalizer: bar height
  float height = 0.0f;
  float fast_noise = 0.0f;
};

struct DropSalts {
  std::uint32_t period, phase, add;
};
constexpr DropSalts kDropSalts[2] = {{0xC2B2AE3Du, 0x85655C7Au, 0u}, {0x4759644Au, 0x008E960Du, 0x85EBCA77u}};

void drop_column(const Frame& f, std::uint32_t col_key, ColumnMemo& memo) {
  for (int layer = 0; layer < 2; ++layer) {
    const DropSalts& salt = kDropSalts[layer];
    // Each column and layer gets its own period of 0.7 to 1.3 cycles and its own starting phase,
    // so drops do not fall in step.
    const double period = 0.6 * hash16(col_key ^ salt.period) + 0.7;
    const double u = hash16(col_key ^ salt.phase) + f.c / period;
    const std::uint32_t k = floor_u32(u);
    memo.drop[layer] = hash16((k * 0x378D8469u + salt.add) ^ col_key ^ 0x48180AB7u) <= f.drop_chance;
    // The travel exceeds 1, so the head leaves the picture and its trail can follow before the
    // next drop starts.
    memo.pos[layer] = static_cast<float>(fract(u)) * f.drop_travel;
  }
}

void drop_layer(const Frame& f, bool rising, float pos, float y, Col& L, float& q) {
  const float head = rising ? pos : 1.0f - pos;
  // d is positive on the trail side for both directions: below a rising head, above a falling one.
  const float d = rising ? pos - y : y - head;
  const float w = f.trail;
  // Three trail lengths back the intensity is under 5 percent, so the trail is cut there without
  // computing the exponential.
  if (d > 3.0f * w) return;
  if (d > 0.0f && head > 1.05f) return;
  // The trail decays slowly behind the head, while the front edge is a narrow glow. Both give 1 at
  // d = 0, so they meet without a step.
  const float e = d >= 0.0f ? std::exp(-d / w) : gauss(d, 0.02f);
  if (e > q) {
    q = e;
    L = mix(f.a, f.b, clamp01(d / w));
  }
}

// Animated patterns: the colour L and the intensity q.
float animated_pattern(const Frame& f, const LedPoint& pt, Col& L, ColumnMemo& memo) {
  const std::uint32_t column = static_cast<std::uint32_t>(pt.column);
  const bool new_column = memo.column != pt.column;
  memo.column = pt.column;
  const float x = pt.x, y = pt.y;
  L = f.a;
  float q = 0.0f;
  switch (f.pattern) {
    case MatrixPattern::Stars: {
      const std::int64_t r = floor_i64(y * f.star_rows);
      const std::uint32_t row = r < 0 ? 0u : static_cast<std::uint32_t>(static_cast<std::uint64_t>(r));
      const std::uint32_t column_mix = column * 0x9E3779B1u;
      const std::uint32_t key = (row * 0x85EBCA77u) ^ column_mix;
      star_layer(f, key, row, column_mix, 0x5DAD7C9Fu, 0.0, 0xF8A84B01u, L, q);
      star_layer(f, key, row, column_mix, 0x20602ADCu, 0.5, 0xBB5AF93Eu, L, q);
      break;
    }
    case MatrixPattern::Sparks:
    case MatrixPattern::Rain: {
      const bool rising = f.pattern == MatrixPattern::Sparks;
      if (new_column) drop_column(f, column * 0x9E3779B1u, memo);
      for (int layer = 0; layer < 2; ++layer)
        if (memo.drop[layer]) drop_layer(f, rising, memo.pos[layer], y, L, q);
      break;
    }
    case MatrixPattern::Candles: {
      // The height follows the slow noise and the flicker the fast one. Both depend only on column
      // and time, so they are computed at the first LED of a column and reused.
      if (new_column) {
        const std::uint32_t slow_mix = column * 0x08D12DFDu + 0x9E3779B1u;
        const std::uint32_t fast_mix = column * 0x538453D7u + 0xDAA66D13u;
        auto noise = [](std::uint32_t m, std::uint32_t k) {
          return hash16(m ^ (k * 0x85EBCA77u) ^ 0x52E2C3ABu);
        };
        const float h0 = noise(slow_mix, f.slow_k), h1 = noise(slow_mix, f.slow_k + 1u);
        const float ns = h0 + (h1 - h0) * f.slow_t;
        const float g0 = noise(fast_mix, f.fast_k), g1 = noise(fast_mix, f.fast_k + 1u);
        memo.fast_noise = g0 + (g1 - g0) * f.fast_t;
        memo.height = std::min(1.0f, std::max(0.05f, f.flame_base + 0.6f * (ns - 0.5f)));
      }
      const float H = memo.height, nf = memo.fast_noise;
      // The negative divisor turns the step upside down: 1 up to H - 0.06, falling to 0 at H +
      // 0.02.
      const float body = smoothstep((y - (H + 0.02f)) / -0.08f);
      const float glow = 0.55f + 0.45f * smoothstep((y - (H - 0.25f)) / 0.25f);
      q = (0.7f + 0.3f * nf) * body * glow;
      // Colour runs from B at the foot to A at the tip; H is at least 0.05, so the division is
      // sound.
      L = mix(f.b, f.a, clamp01(y / H));
      break;
    }
    case MatrixPattern::WaveLine: {
      const float ya = 0.5f + 0.35f * std::sin(kTwoPi * (f.wave_freq * x - f.phi));
      // The second line is the first mirrored left to right; at each LED the nearer, brighter line
      // supplies the colour.
      const float yb = 0.5f + 0.35f * std::sin(kTwoPi * (f.wave_freq * (1.0f - x) - f.phi));
      const float ea = gauss(y - ya, f.wave_half_width);
      const float eb = gauss(y - yb, f.wave_half_width);
      if (ea >= eb) {
        L = f.a;
        q = ea;
      } else {
        L = f.b;
        q = eb;
      }
      break;
    }
    case MatrixPattern::Scanner: {
      const float e0 = gauss(x - f.scan[0], f.scanner_width);
      const float e1 = 0.7f * gauss(x - f.scan[1], f.scanner_width);
      const float e2 = 0.4f * gauss(x - f.scan[2], f.scanner_width);
      const float e3 = 0.1f * gauss(x - f.scan[3], f.scanner_width);
      const Col d{f.b[0] - f.a[0], f.b[1] - f.a[1], f.b[2] - f.a[2]};
      // Trail copies shift from A toward B by thirds, and a copy takes the colour only where it
      // outshines all those ahead of it.
      if (e1 > e0) L = {f.a[0] + d[0] / 3.0f, f.a[1] + d[1] / 3.0f, f.a[2] + d[2] / 3.0f};
      if (e2 > std::max(e0, e1))
        L = {f.a[0] + 2.0f * d[0] / 3.0f, f.a[1] + 2.0f * d[1] / 3.0f, f.a[2] + 2.0f * d[2] / 3.0f};
      if (e3 > std::max({e0, e1, e2})) L = f.b;
      q = std::max({e0, e1, e2, e3}) * (0.55f + 0.45f * (1.0f - y));
      break;
    }
    case MatrixPattern::Curtain: {
      // Opening at this x: it starts at the centre and spreads outward. At phase 0.5 the centre
      // has o = 0.875 and the edges 0.25.
      const float o = clamp01((1.4f * f.phi - std::fabs(x - 0.5f)) / 0.8f);
      // Without the zero case the soft edge would light the foot of columns not yet opened: y = 0
      // and o = 0 would give 0.06 / 0.12 = 0.5.
      q = o == 0.0f ? 0.0f : smoothstep((y - (o + 0.06f)) / -0.12f);
      q *= f.fade_out;
      L = f.even_cycle ? f.a : f.b;
      break;
    }
    case MatrixPattern::Chevrons:
    case MatrixPattern::Ripples: {
      const bool chevrons = f.pattern == MatrixPattern::Chevrons;
      const float dx = 2.2f * (x - 0.5f), dy = y - 0.35f;
      // Only the distance measure separates the two patterns: a V around the middle column, or a
      // circle around x 0.5, y 0.35.
      const float base = chevrons ? y + std::fabs(x - 0.5f) : std::sqrt(dx * dx + dy * dy);
      for (int j = 0; j < 3; ++j) {
        // t is the ring's age in cycles, covering rings begun in this cycle and the two before. At
        // phase 0.25 the ages are 0.25, 1.25 and 2.25; the last is skipped, as rings fade to
        // nothing at 2.
        const float t = f.phi + static_cast<float>(j);
        if (t > 2.0f) continue;
        const float d = base - 0.9f * t;
        const float e = gauss(d, f.ring_width) * (1.0f - 0.5f * t);
        if (e > q) {
          q = e;
          // When a cycle ends, a ring moves from j to j + 1 as even_cycle flips, so this test
          // keeps its colour for its whole life.
          L = ((j != 1) == f.even_cycle) ? f.a : f.b;
        }
      }
      break;
    }
    case MatrixPattern::Equalizer: {
      // Bar heights are redrawn four times a cycle between 0.25 and 1, then sink by up to 35
      // percent until the next draw.
      if (new_column) memo.height = (0.25f + 0.75f * hash16((column * 0x9E3779B1u) ^ f.eq_seed)) * f.eq_decay;
      const float H = memo.height;
      const float top = smoothstep((y - (H + 0.02f)) / -0.05f);
      const float body = top * (0.35f + 0.65f * y / std::max(H, 0.05f));
      // The bar's soft edge is already fading at its height H, so this narrow line keeps the tip
      // at full intensity.
      const float peak = gauss(y - H, 0.02f);
      q = clamp01(std::max(body, peak));
      L = mix(f.a, f.b, clamp01(y));
      break;
    }
    case MatrixPattern::ChaseGroups: {
      // Six equal groups across the picture; x = 1 gives 6 and is held in the last group, 5.
      const std::int64_t group = std::clamp<std::int64_t>(floor_i64(6.0f * x), 0, 5);
      bool lit = false;
      switch (f.dir) {
        case MatrixDir::Right: lit = group == f.m6; break;
        case MatrixDir::Left: lit = group == 5 - f.m6; break;
        // For up and down, two groups move apart from the middle: 2 and 3, then 1 and 4, then 0
        // and 5.
        default: lit = group == 2 - f.m3 || group == 3 + f.m3; break;
      }
      q = lit ? f.step_decay : 0.0f;
      L = (f.step6 & 1) == 0 ? f.a : f.b;
      break;
    }
    case MatrixPattern::FlipTubes:
    case MatrixPattern::FlipSides: {
      const bool first = f.pattern == MatrixPattern::FlipTubes ? (column & 1u) == 0 : x < 0.5f;
      // The first set is lit in the even half cycle and the other in the odd half, each fading by
      // 30 percent until the change.
      q = f.odd_half != first ? f.flip_decay : 0.0f;
      L = first ? f.a : f.b;
      break;
    }
    default: break;
  }
  return q;
}

// Relies on the declaration order of MatrixPattern: a pattern drawn by simple_pattern must be
// declared before Stars, or it goes to the wrong function.
bool is_animated(MatrixPattern p) { return p >= MatrixPattern::Stars; }

// The wiring-test colour of LED i of tube t (n LEDs, N tubes).
Col test_colour(const TubeTest& test, double elapsed, std::size_t t, std::size_t i, std::size_t n,
                std::size_t tube_count) {
  switch (test.kind) {
    case TubeTestKind::Identify:
      if (test.tube != t) return {0, 0, 0};
      // The first LED is tested before the last, so a tube with a single LED shows red.
      if (i == 0) return {255, 0, 0};
      if (i + 1 == n) return {0, 0, 255};
      return {60, 60, 60};
    case TubeTestKind::Chase: {
      const double steps = trunc_fast(1.5 * std::max(elapsed, 0.0));
      // The lit tube advances 1.5 times a second: after 4 seconds it is step 6, which among four
      // tubes is tube 2. The limit keeps the conversion inside 64 bits.
      const std::uint64_t lit = steps >= 1.8e19 ? 0 : static_cast<std::uint64_t>(steps);
      return lit % tube_count == t ? Col{200, 200, 200} : Col{0, 0, 0};
    }
    case TubeTestKind::Gradient: {
      // Counting at least two LEDs avoids dividing by zero; a single LED gets f = 0 and is red.
      const float f = static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n, 2) - 1);
      return {static_cast<float>(static_cast<int>(std::clamp(255.0f * (1.0f - f), 0.0f, 255.0f))), 0.0f,
              static_cast<float>(static_cast<int>(std::clamp(255.0f * f, 0.0f, 255.0f)))};
    }
    case TubeTestKind::Color: return col_of(test.rgb);
  }
  return {0, 0, 0};
}

}  // namespace

// Mixes the bits and returns the low 16 as 0..1, both ends included. It keeps no state, so equal
// inputs give equal values across frames and calls.
float hash16(std::uint32_t v) {
  std::uint32_t a = v ^ (v >> 15);
  a *= 0x2C1B3C6Du;
  a ^= a >> 12;
  return static_cast<float>(a & 0xFFFFu) / 65535.0f;
}

std::size_t tube_led_count(const TubeOutput& tubes) {
  std::size_t n = 0;
  for (const auto& tube : tubes.leds.slots) n += tube.size();
  return n;
}

void render_tubes_into(const Engine& e, const TubeOutput& live, MonoTime now, std::span<std::uint8_t> out) {
  const auto& tubes = live.leds.slots;
  const float brightness = clamp01(live.config.brightness);
  // Blackout acts as a master of 0 and therefore darkens a wiring test too.
  const float gm = e.blackout ? 0.0f : std::min(1.0f, std::max(0.0f, e.master));

  const TubeTest* test = live.test ? &live.test->first : nullptr;
  double elapsed = 0.0;
  if (test) elapsed = std::chrono::duration<double>(now - live.test->second).count();

  std::optional<Frame> frame;
  // A running test replaces the look entirely, so the frame values are not computed for it.
  if (!test && e.active_look) frame = frame_of(e, *e.active_look);
  const bool animated = frame && is_animated(frame->pattern);
  // Applied to animated patterns only; simple_pattern already returns the pulse or strobe as its
  // intensity, and a second factor would square it.
  const float motion_gain = !frame ? 1.0f
                            : frame->motion == MatrixMotion::Pulse  ? frame->pulse
                            : frame->motion == MatrixMotion::Strobe ? frame->strobe
                                                                    : 1.0f;

  ColumnMemo memo;
  std::size_t o = 0;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const std::size_t n = tubes[t].size();
    // o never passes out.size(), so the subtraction cannot wrap. Bytes after the last tube that
    // fits are left as they were.
    if (out.size() - o < 3 * n) return;  // a short buffer takes the tubes that fit
    if (test) {
      for (std::size_t i = 0; i < n; ++i, o += 3) {
        const Col c = test_colour(*test, elapsed, t, i, n, tubes.size());
        // A test skips the tube's dimmer and mix, so a tube faded down still shows its test
        // colour.
        for (int k = 0; k < 3; ++k) out[o + k] = to_byte(c[k] * brightness * gm);
      }
      continue;
    }
    const std::uint32_t id = kTubeFixtureBase + static_cast<std::uint32_t>(t);
    // Without values of its own a tube has a full dimmer and no mix, and so shows the look
    // unchanged.
    const float dimmer = output_value(e, id, "dimmer").value_or(65535.0f) / 65535.0f;
    const float mix_in = output_value(e, id, "mix").value_or(0.0f) / 65535.0f;
    const Col over{output_value(e, id, "red").value_or(0.0f) / 65535.0f * 255.0f,
                   output_value(e, id, "green").value_or(0.0f) / 65535.0f * 255.0f,
                   output_value(e, id, "blue").value_or(0.0f) / 65535.0f * 255.0f};
    const std::vector<LedPoint>* points = t < live.points.size() ? &live.points[t] : nullptr;
    for (std::size_t i = 0; i < n; ++i, o += 3) {
      Col c1{0, 0, 0};
      // LEDs without a point, or frames without a look, start from black and can still show the
      // tube's own colour through the mix.
      if (frame && points && i < points->size()) {
        const LedPoint& pt = (*points)[i];
        Col L;
        float k;
        if (animated)
          k = clamp01(animated_pattern(*frame, pt, L, memo)) * motion_gain;
        else
          k = simple_pattern(*frame, pt, L);
        for (int j = 0; j < 3; ++j) c1[j] = L[j] * k * frame->level * frame->weight;
      }
      for (int j = 0; j < 3; ++j) {
        // Crossfade from the look to the tube's own colour: look 200, own 100 and mix 0.5 give
        // 150. The look's level and weight are already applied, so they do not dim the own colour.
        const float c2 = c1[j] + (over[j] - c1[j]) * mix_in;
        out[o + j] = to_byte(c2 * dimmer * brightness * gm);
      }
    }
  }
}

std::vector<std::uint8_t> render_tubes(const Engine& engine, const TubeOutput& tubes, MonoTime now) {
  std::vector<std::uint8_t> bytes(3 * tube_led_count(tubes));
  render_tubes_into(engine, tubes, now, bytes);
  return bytes;
}

std::vector<std::uint8_t> render_tubes(const Engine& engine, const TubeOutput& tubes) {
  return render_tubes(engine, tubes, MonoClock::now());
}

namespace {

// Everything render_tubes_into reads, but the time and the look.
TubeFrameInputs frame_inputs(const Engine& e, const TubeOutput& live) {
  // Must stay in step with render_tubes_into: an input used there but absent here would leave old
  // colours standing when only it changed.
  TubeFrameInputs in;
  // The version stands for the slots and points, which are not compared themselves, so a rebuild
  // must move it to be noticed.
  in.layout = live.layout_version;
  if (live.test) in.test = live.test->first;
  in.brightness = clamp01(live.config.brightness);
  in.grand_master = e.blackout ? 0.0f : std::min(1.0f, std::max(0.0f, e.master));
  const std::size_t count = live.leds.slots.size();
  // Each tube's dimmer, mix, red, green and blue, one attribute at a time.
  in.tube_values.resize(5 * count);
  // Values are interleaved by tube with a stride of 5, so tube 2's red is at 2 * 5 + 2 = 12. The
  // defaults match those of the renderer.
  const char* const attrs[] = {"dimmer", "mix", "red", "green", "blue"};
  for (std::size_t k = 0; k < 5; ++k)
    output_values(e, attrs[k], kTubeFixtureBase, count, k == 0 ? 65535.0f : 0.0f, in.tube_values.data() + k, 5);
  return in;
}

}  // namespace

bool render_tube_frame(const Engine& engine, TubeOutput& tubes, MonoTime now) {
  // A chase test and the looks move with time: they are made at every
  // frame. Anything else only when what it is made of moved, so a still
  // program costs the frame loop no tube rendering.
  const bool timed = tubes.test ? tubes.test->first.kind == TubeTestKind::Chase : engine.active_look.has_value();
  std::optional<TubeFrameInputs> inputs;
  if (!timed) {
    inputs = frame_inputs(engine, tubes);
    // Equal inputs mean frame_pixels is still right, so the last frame and its version stand.
    if (tubes.frame_inputs == inputs) return false;
  }
  // Only the frame loop calls it; its buffer grows to the rig once.
  thread_local std::vector<std::uint8_t> pixels;
  pixels.resize(3 * tube_led_count(tubes));
  render_tubes_into(engine, tubes, now, pixels);
  // Stored before the byte comparison, so a frame with equal colours still records its inputs. A
  // timed frame stores nothing, which forces the next still frame to render.
  tubes.frame_inputs = std::move(inputs);
  if (pixels == tubes.frame_pixels) return false;
  // Swapping hands the old buffer back for the next frame, avoiding a copy and usually an
  // allocation.
  tubes.frame_pixels.swap(pixels);
  ++tubes.pixels_version;
  return true;
}

}  // namespace brivane
