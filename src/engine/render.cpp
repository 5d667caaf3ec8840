// One frame of rendering over the slot layout.
#include "engine/render.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/aim.hpp"
#include "engine/effects.hpp"
#include "json/json.hpp"

namespace brivane {

namespace {

// Without a branch: a fading value, whose fraction is anything, costs no
// mispredicted jump. Exact: below 2^24 the fraction of a float is itself
// exact.
inline std::uint16_t round_flat(float v) {
  v = v > 0.0f ? v : 0.0f;  // NaN and everything at or below zero
  v = v < 65535.0f ? v : 65535.0f;
  const auto whole = static_cast<std::int32_t>(v);
  const float fraction = v - static_cast<float>(whole);
  return static_cast<std::uint16_t>(whole + (fraction >= 0.5f ? 1 : 0));
}

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

// Four lanes of 0..255 stored as four bytes, of 0..65535 as four 16-bit
// values: packed in the register where SSE2 can, rather than lane by lane.
inline void store_bytes(std::uint8_t* out, Ints4 v) {
#if defined(__SSE2__)
  __m128i w;
  std::memcpy(&w, &v, sizeof w);
  w = _mm_packus_epi16(_mm_packs_epi32(w, w), w);
  const int four = _mm_cvtsi128_si32(w);
  std::memcpy(out, &four, 4);
#else
  for (int j = 0; j < 4; ++j) out[j] = static_cast<std::uint8_t>(v[j]);
#endif
}

inline void store_shorts(std::uint16_t* out, Ints4 v) {
#if defined(__SSE2__)
  // packs saturates to signed 16 bits: shifted down by 2^15 and back.
  __m128i w;
  std::memcpy(&w, &v, sizeof w);
  const __m128i bias = _mm_set1_epi32(0x8000);
  w = _mm_packs_epi32(_mm_sub_epi32(w, bias), w);
  w = _mm_xor_si128(w, _mm_set1_epi16(static_cast<short>(0x8000)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), w);
#else
  for (int j = 0; j < 4; ++j) out[j] = static_cast<std::uint16_t>(v[j]);
#endif
}

// round_flat of four values at once.
inline Ints4 round_lanes(Floats4 v) {
  const Floats4 zero{0.0f, 0.0f, 0.0f, 0.0f}, top{65535.0f, 65535.0f, 65535.0f, 65535.0f};
  const Floats4 half{0.5f, 0.5f, 0.5f, 0.5f};
  v = v > zero ? v : zero;
  v = v < top ? v : top;
  Ints4 whole = __builtin_convertvector(v, Ints4);
  const Floats4 fraction = v - __builtin_convertvector(whole, Floats4);
  return whole - (fraction >= half);  // a true lane is -1
}

// One run of channels: each value times `scale`, rounded, its high byte
// (shift 8) or low byte (shift 0); four at a time.
void write_run(const float* vals, std::uint8_t* out, std::size_t n, float scale, int shift) {
  const Floats4 k{scale, scale, scale, scale};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Floats4 v;
    std::memcpy(&v, vals + i, sizeof v);
    store_bytes(out + i, (round_lanes(v * k) >> shift) & 0xFF);
  }
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(round_flat(vals[i] * scale) >> shift);
}

}  // namespace

std::uint16_t round_to_u16(float v) { return round_flat(v); }

void round_frame(const float* values, const std::uint32_t* present, std::uint16_t* out, std::size_t count) {
  const Ints4 none{0, 0, 0, 0};
  std::size_t s = 0;
  for (; s + 4 <= count; s += 4) {
    Floats4 v;
    Ints4 here;
    std::memcpy(&v, values + s, sizeof v);
    std::memcpy(&here, present + s, sizeof here);
    store_shorts(out + s, here != none ? round_lanes(v) : none);
  }
  for (; s < count; ++s) out[s] = present[s] ? round_flat(values[s]) : 0;
}

namespace {

// Progress of a fade that began at `start` and lasts `duration` seconds.
float fade_progress(double clock, double start, float duration) {
  if (duration <= 0.0f) return 1.0f;
  return static_cast<float>(clamp_double((clock - start) / static_cast<double>(duration), 0.0, 1.0));
}

// max() where a NaN operand is ignored. In selects, not jumps (a fading
// value against its seed goes either way): `a < b ? b : a` is already a
// when b is NaN.
inline float max_ignoring_nan(float a, float b) {
  const float m = a < b ? b : a;
  return a != a ? b : m;
}

// Highest-takes-precedence merge of one executor value into the value map.
inline void merge_htp(RenderState& r, std::int32_t slot, float x, std::int32_t priority) {
  RenderState::LayerMark& m = r.layer_priority[slot];
  if (m.frame == r.frame_mark && m.priority < priority)
    r.values[slot] = x;
  else
    r.values[slot] = max_ignoring_nan(r.values[slot], x);
  m.frame = r.frame_mark;
  m.priority = priority;
}

struct Meter {
  RenderState& r;
  float orphan = 0.0f;  // fade-outs of keys without a slot
  bool touched(std::int32_t slot) const { return r.meter_marks[slot] == r.meter_mark; }
  void set(std::int32_t slot, float v) {
    if (!touched(slot)) {
      r.meter_marks[slot] = r.meter_mark;
      r.meter_touched.push_back(slot);
    }
    r.meter[slot] = v;
  }
  ValueView view() { return ValueView{r.meter.data(), r.meter_marks.data(), r.meter_mark}; }
};

void start_meter(RenderState& r) {
  r.meter_touched.clear();
  if (++r.meter_mark == 0) {  // wrapped: forget every old mark
    std::fill(r.meter_marks.begin(), r.meter_marks.end(), 0u);
    r.meter_mark = 1;
  }
}

void refresh_programmer_effects(Engine& e) {
  RenderState& r = e.render;
  if (!r.programmer_effects_dirty) return;
  r.programmer_effects.clear();
  r.programmer_effects.reserve(e.effects.size());
  for (const EffectSpec& s : e.effects) r.programmer_effects.push_back(resolve_effect(e, s));
  r.programmer_effects_dirty = false;
}

void refresh_pulse_slots(Engine& e) {
  RenderState& r = e.render;
  if (!r.pulses_dirty && r.pulse_slots.size() == e.pulses.size()) return;
  r.pulse_slots.clear();
  for (const Pulse& p : e.pulses) r.pulse_slots.push_back(slot_of(e, AttrKey{p.fixture, p.attr}));
  r.pulses_dirty = false;
}

}  // namespace

namespace {

// Steps 1-2: the defaults, and aimed heads on their default point.
void seed_values(Engine& e, ValueView map) {
  RenderState& r = e.render;
  const std::size_t n = r.kinds.size();
  if (n) {
    std::memcpy(r.values.data(), r.seed.data(), n * sizeof(float));
    // Nothing takes a real slot out of the map: after a layout's first frame
    // only the others start again.
    const std::size_t from = r.seeded_generation == r.generation ? static_cast<std::size_t>(r.real_count) : 0;
    std::memcpy(r.present.data() + from, r.base_present.data() + from, (n - from) * sizeof(std::uint32_t));
  }
  r.seeded_generation = r.generation;
  if (++r.frame_mark == 0) {  // wrapped: forget every old mark
    std::fill(r.layer_priority.begin(), r.layer_priority.end(), RenderState::LayerMark{});
    r.frame_mark = 1;
  }
  for (std::int32_t a : r.initial_aims) aim_pan_tilt(e, r.aims[a], map);
}

// Step 3: active executors by priority, then start order.
void order_layers(Engine& e) {
  RenderState& r = e.render;
  r.layers.clear();
  for (std::size_t i = 0; i < e.executors.size(); ++i) {
    const ExecutorState& ex = e.executors[i];
    if (ex.current && (ex.flash || clamp_float(ex.level, 0.0f, 1.0f) > kClosedLevel)) r.layers.push_back(i);
  }
  auto before = [&](std::size_t x, std::size_t y) {
    const ExecutorState& ex = e.executors[x];
    const ExecutorState& ey = e.executors[y];
    return ex.priority < ey.priority || (ex.priority == ey.priority && ex.started < ey.started);
  };
  for (std::size_t a = 1; a < r.layers.size(); ++a) {  // stable insertion sort
    std::size_t v = r.layers[a];
    std::size_t b = a;
    while (b > 0 && before(v, r.layers[b - 1])) {
      r.layers[b] = r.layers[b - 1];
      --b;
    }
    r.layers[b] = v;
  }
}

// One layer's cue as rendering needs it this frame.
struct LayerCue {
  const ResolvedCue& cue;
  const ExecutorCache& cache;
  bool has_from;  // the cache's from values match the cue
  float p;        // fade progress
  float w;        // weight
  std::int32_t priority;

  // A cue value crossfaded from where it started (intensities and fading
  // attributes only; the others snap).
  float value(std::size_t j) const {
    const ResolvedValue& v = cue.values[j];
    if (has_from && cache.has_from[j] && (v.flags & (kSlotFade | kSlotIntensity))) {
      const float from = cache.from[j];
      return from + (v.value - from) * p;
    }
    return v.value;
  }
};

inline Floats4 max_ignoring_nan(Floats4 a, Floats4 b) {
  const Floats4 m = a < b ? b : a;
  return a != a ? b : m;
}

// A dense run merged four values at a time, exactly as merge_layer_plain
// merges each without marks: crossfaded from where it started (`From`),
// weighted, the maximum kept. Returns the most it gave (0 at least).
template <bool From>
float merge_dense(float* vals, const float* levels, const std::uint8_t* has_from, const float* from, std::size_t n,
                  float p, float w) {
  const Floats4 zero{0.0f, 0.0f, 0.0f, 0.0f}, pv{p, p, p, p}, wv{w, w, w, w};
  Floats4 top = zero;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Floats4 x, v;
    std::memcpy(&x, levels + i, sizeof x);
    if constexpr (From) {
      Floats4 f;
      std::memcpy(&f, from + i, sizeof f);
      const Ints4 has{has_from[i], has_from[i + 1], has_from[i + 2], has_from[i + 3]};
      const Ints4 none{0, 0, 0, 0};
      x = has != none ? f + (x - f) * pv : x;
    }
    x = x * wv;
    std::memcpy(&v, vals + i, sizeof v);
    v = max_ignoring_nan(v, x);
    std::memcpy(vals + i, &v, sizeof v);
    top = max_ignoring_nan(top, x);
  }
  float t = max_ignoring_nan(max_ignoring_nan(top[0], top[1]), max_ignoring_nan(top[2], top[3]));
  for (; i < n; ++i) {
    float x = levels[i];
    if constexpr (From)
      if (has_from[i]) x = from[i] + (x - from[i]) * p;
    x = x * w;
    vals[i] = max_ignoring_nan(vals[i], x);
    t = max_ignoring_nan(t, x);
  }
  return t;
}

// Step 5.7-5.10 for a cue whose level is the plain maximum of what it
// merged (no intensity twice, no level effect): no meter map. This runs for
// nearly every layer of a large rig, so it works on raw arrays. Returns the
// layer's level on the 16-bit scale. Without `Marks` (every layer of the
// frame has one priority, so no mark can make a later layer replace) the
// intensities merge by their maximum alone.
template <bool Marks>
float merge_layer_plain(Engine& e, const LayerCue& l, ValueView map) {
  RenderState& r = e.render;
  float top = 0.0f;
  float* const vals = r.values.data();
  const std::uint32_t* const present = r.present.data();
  RenderState::LayerMark* const marks = r.layer_priority.data();
  const std::uint32_t frame = r.frame_mark;
  const std::int32_t real = r.real_count;
  const std::int32_t prio = l.priority;
  const ResolvedValue* const rv = l.cue.values.data();
  const std::size_t nv = l.cue.values.size();
  // One value merged; what it gives the layer's level (0 when nothing:
  // the level never falls below 0).
  auto merge = [&](std::size_t j) -> float {
    const std::int32_t slot = rv[j].slot;
    if (slot < 0 || (slot >= real && present[slot] != 1)) return 0.0f;
    if (rv[j].aim >= 0) r.aim_list.push_back(rv[j].aim);
    float x = l.value(j);
    if (!(rv[j].flags & kSlotIntensity)) {
      vals[slot] = x;
      return 0.0f;
    }
    x = x * l.w;
    if constexpr (Marks) {
      RenderState::LayerMark& m = marks[slot];
      vals[slot] = (m.frame == frame && m.priority < prio) ? x : max_ignoring_nan(vals[slot], x);
      m.frame = frame;
      m.priority = prio;
    } else {
      vals[slot] = max_ignoring_nan(vals[slot], x);
    }
    return x;
  };
  // The level as four maxima side by side, so that no value waits on the
  // one before: a maximum that ignores NaN, from 0, gives the same in any
  // order.
  float tops[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const auto by_one = [&](std::size_t j, std::size_t end) {
    for (; j + 4 <= end; j += 4)
      for (std::size_t k = 0; k < 4; ++k) tops[k] = max_ignoring_nan(tops[k], merge(j + k));
    for (; j < end; ++j) tops[0] = max_ignoring_nan(tops[0], merge(j));
  };
  std::size_t j = 0;
  if constexpr (!Marks) {
    const float* const from = l.has_from ? l.cache.from.data() : nullptr;
    for (const DenseRun& d : l.cue.dense) {
      by_one(j, d.first);
      const float run_top =
          from ? merge_dense<true>(vals + d.slot, l.cue.levels.data() + d.first, l.cache.has_from.data() + d.first,
                                   from + d.first, d.count, l.p, l.w)
               : merge_dense<false>(vals + d.slot, l.cue.levels.data() + d.first, nullptr, nullptr, d.count, l.p,
                                    l.w);
      tops[1] = max_ignoring_nan(tops[1], run_top);
      j = d.first + d.count;
    }
  }
  by_one(j, nv);
  top = max_ignoring_nan(max_ignoring_nan(tops[0], tops[1]), max_ignoring_nan(tops[2], tops[3]));
  for (const auto& [slot, f] : l.cache.fade_outs) {
    const float y = f * (1.0f - l.p) * l.w;
    if (map.has(slot)) merge_htp(r, slot, y, prio);
    top = max_ignoring_nan(top, y);
  }
  for (std::int32_t a : r.aim_list) aim_pan_tilt(e, r.aims[a], map);
  for (const ResolvedEffect& fx : l.cue.effects) evaluate_effect(e, map, fx, l.w);
  return top;
}

// The same steps with the layer meter: what the layer gave each intensity,
// level effects included.
float merge_layer_metered(Engine& e, const LayerCue& l, ValueView map) {
  RenderState& r = e.render;
  start_meter(r);
  Meter meter{r};
  for (std::size_t j = 0; j < l.cue.values.size(); ++j) {
    const ResolvedValue& v = l.cue.values[j];
    if (!map.has(v.slot)) continue;
    if (v.aim >= 0) r.aim_list.push_back(v.aim);
    float x = l.value(j);
    if (v.flags & kSlotIntensity) {
      x = x * l.w;
      merge_htp(r, v.slot, x, l.priority);
      meter.set(v.slot, x);
    } else {
      r.values[v.slot] = x;
    }
  }
  for (const auto& [slot, f] : l.cache.fade_outs) {
    const float y = f * (1.0f - l.p) * l.w;
    if (slot < 0) {
      meter.orphan = max_ignoring_nan(meter.orphan, y);
      continue;
    }
    if (map.has(slot)) merge_htp(r, slot, y, l.priority);
    meter.set(slot, max_ignoring_nan(meter.touched(slot) ? r.meter[slot] : 0.0f, y));
  }
  for (std::int32_t a : r.aim_list) aim_pan_tilt(e, r.aims[a], map);
  for (const ResolvedEffect& fx : l.cue.effects) {
    evaluate_effect(e, map, fx, l.w);
    if (is_level_effect(fx.kind) && !fx.targets.empty()) {
      for (const EffectTarget& t : fx.targets)
        if (t.dimmer_flagged && !meter.touched(t.dimmer)) meter.set(t.dimmer, 0.0f);
      ValueView mv = meter.view();
      evaluate_effect(e, mv, fx, l.w);
    }
  }
  float top = max_ignoring_nan(0.0f, meter.orphan);
  for (std::int32_t slot : r.meter_touched) top = max_ignoring_nan(top, r.meter[slot]);
  return top;
}

// Steps 4-7: every layer merged in order, the out levels, and the look the
// LED matrix shows.
void merge_layers(Engine& e, ValueView map) {
  RenderState& r = e.render;
  e.executor_out.assign(e.executors.size(), 0.0f);
  const MatrixLook* look = nullptr;
  float look_level = 0.0f;
  bool one_priority = true;
  for (std::size_t i : r.layers)
    one_priority = one_priority && e.executors[i].priority == e.executors[r.layers.front()].priority;
  for (std::size_t i : r.layers) {
    ExecutorState& ex = e.executors[i];
    if (!ex.current || *ex.current >= ex.cues.size()) continue;
    if (ex.cache.generation != r.generation || ex.resolved.size() != ex.cues.size())
      refresh_executor_cache(e, ex);
    const CueOut& cue = ex.cues[*ex.current];
    const ResolvedCue& rc = ex.resolved[*ex.current];
    const float w = ex.flash ? 1.0f : clamp_float(ex.level, 0.0f, 1.0f);
    if (cue.matrix) {
      look = &*cue.matrix;
      look_level = w;
    }
    const LayerCue layer{rc, ex.cache, ex.cache.has_from.size() == rc.values.size(),
                         fade_progress(e.clock, ex.fade_start, cue.fade), w, ex.priority};
    r.aim_list.clear();
    const float top = !rc.simple_meter ? merge_layer_metered(e, layer, map)
                      : one_priority     ? merge_layer_plain<false>(e, layer, map)
                                         : merge_layer_plain<true>(e, layer, map);
    e.executor_out[i] = top / 65535.0f;
  }
  if (e.programmer_look) {
    e.active_look = *e.programmer_look;
    e.active_look_level = 1.0f;
  } else if (look) {
    e.active_look = *look;
    e.active_look_level = look_level;
  } else {
    e.active_look.reset();
  }
}

// Step 8: finished programmer fades go.
void expire_programmer_fades(Engine& e) {
  RenderState& r = e.render;
  for (auto it = e.fades.begin(); it != e.fades.end();) {
    if (!(it->second.duration > e.clock - it->second.start)) {
      std::int32_t slot = slot_of(e, it->first);
      if (slot >= 0 && r.programmer_index[slot] >= 0) r.programmer[r.programmer_index[slot]].fading = false;
      it = e.fades.erase(it);
    } else {
      ++it;
    }
  }
}

// Steps 9-11: programmer values replace whatever the executors gave, then
// the programmer effects act on them.
void apply_programmer(Engine& e, ValueView map) {
  RenderState& r = e.render;
  r.aim_list.clear();
  for (const ProgrammerEntry& pe : r.programmer) {
    if (!map.has(pe.slot)) continue;
    if (pe.aim >= 0) r.aim_list.push_back(pe.aim);
    float x = pe.value;
    if (pe.fading) {
      float q = static_cast<float>(clamp_double((e.clock - pe.start) / pe.duration, 0.0, 1.0));
      x = pe.from + (x - pe.from) * q;
    }
    r.values[pe.slot] = x;
  }
  for (std::int32_t a : r.aim_list) aim_pan_tilt(e, r.aims[a], map);
  refresh_programmer_effects(e);
  for (const ResolvedEffect& fx : r.programmer_effects) evaluate_effect(e, map, fx, 1.0f);
}

// Step 12: expired pulses go; the others override everything.
void apply_pulses(Engine& e, ValueView map) {
  RenderState& r = e.render;
  refresh_pulse_slots(e);
  if (e.pulses.empty()) return;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < e.pulses.size(); ++k) {
    if (!(e.pulses[k].until > e.clock)) continue;
    if (kept != k) {
      e.pulses[kept] = std::move(e.pulses[k]);
      r.pulse_slots[kept] = r.pulse_slots[k];
    }
    ++kept;
  }
  e.pulses.resize(kept);
  r.pulse_slots.resize(kept);
  for (std::size_t k = 0; k < kept; ++k)
    if (map.has(r.pulse_slots[k])) r.values[r.pulse_slots[k]] = static_cast<float>(e.pulses[k].value);
}

}  // namespace

void render_fixtures(Engine& e) {
  RenderState& r = e.render;
  const ValueView map{r.values.data(), r.present.data(), 1};
  seed_values(e, map);
  order_layers(e);
  merge_layers(e, map);
  if (!e.fades.empty()) expire_programmer_fades(e);
  apply_programmer(e, map);
  apply_pulses(e, map);
}

void apply_movement_windows(Engine& e) {
  RenderState& r = e.render;
  for (const WindowClamp& w : r.windows) {
    if (w.limit_pan && w.pan >= 0 && r.present[w.pan])
      r.values[w.pan] = clamp_float(r.values[w.pan], w.pan_min, w.pan_max);
    if (w.limit_tilt && w.tilt >= 0 && r.present[w.tilt])
      r.values[w.tilt] = clamp_float(r.values[w.tilt], w.tilt_min, w.tilt_max);
  }
}

void write_channels(Engine& e, float grand_master) {
  RenderState& r = e.render;
  for (auto& u : e.universes) u.fill(0);
  std::uint8_t* out = e.universes[0].data();
  static_assert(sizeof(e.universes) == kUniverseCount * kUniverseSize);
  const float* const vals = r.values.data();
  const std::uint32_t* const present = r.present.data();
  for (const ChannelRun& run : r.runs) {
    // x * 1 is x, NaN included: plain channels need no branch of their own.
    const float scale = run.intensity ? grand_master : 1.0f;
    const int shift = run.fine ? 0 : 8;
    if (!run.checked) {
      write_run(vals + run.slot, out + run.dst, run.count, scale, shift);
    } else {
      const float x = (run.slot >= 0 && present[run.slot]) ? vals[run.slot] : run.fallback;
      out[run.dst] = static_cast<std::uint8_t>(round_flat(x * scale) >> shift);
    }
  }
}

namespace {

// The same map as sent: bytes first; presence compared as flags only when
// those differ.
bool same_output(const LastFrame& kept, const std::vector<std::uint16_t>& rounded, const std::uint32_t* present,
                 std::size_t n) {
  if (kept.values.size() != n || kept.present.size() != n) return false;
  if (n == 0) return true;
  if (std::memcmp(kept.values.data(), rounded.data(), n * sizeof(std::uint16_t)) != 0) return false;
  if (std::memcmp(kept.present.data(), present, n * sizeof(std::uint32_t)) == 0) return true;
  for (std::size_t s = 0; s < n; ++s)
    if ((kept.present[s] != 0) != (present[s] != 0)) return false;
  return true;
}

}  // namespace

void keep_frame(Engine& e) {
  RenderState& r = e.render;
  r.previous.reset();
  r.rendered_generation = r.generation;
  if (!r.keys) return;
  const std::size_t n = r.keys->fixture.size();
  std::vector<std::uint16_t>& rounded = e.output_rounded;
  rounded.resize(n);
  round_frame(r.values.data(), r.present.data(), rounded.data(), n);
  std::shared_ptr<LastFrame>& kept = e.output_frame;
  if (kept && kept->keys == r.keys && same_output(*kept, rounded, r.present.data(), n)) return;
  // Written over in place unless a reader still holds it (copies are only
  // made under the engine lock, so the count cannot grow meanwhile); the
  // buffer it had is the next frame's room.
  const bool fresh = !kept || kept.use_count() > 1;
  if (fresh) kept = std::make_shared<LastFrame>();
  // Real slots are in every frame's map: a frame of this layout written
  // over keeps its presence when the layout has no other slot.
  const bool same_presence =
      !fresh && kept->keys == r.keys && kept->present.size() == n && static_cast<std::size_t>(r.real_count) == n;
  kept->keys = r.keys;
  kept->values.swap(rounded);
  if (!same_presence) kept->present.assign(r.present.begin(), r.present.begin() + static_cast<std::ptrdiff_t>(n));
  ++e.output_version;
}

FrameView rendered_frame(const Engine& e) {
  const RenderState& r = e.render;
  if (r.previous && r.previous->keys)
    return {r.previous->keys.get(), r.previous->values.data(), r.previous->present.data(),
            r.previous->keys->fixture.size()};
  if (r.rendered_generation != r.generation || !r.keys) return {};
  return {r.keys.get(), r.values.data(), r.present.data(), r.keys->fixture.size()};
}

std::optional<float> output_value(const Engine& e, std::uint32_t fixture, std::string_view attr) {
  const RenderState& r = e.render;
  std::int32_t slot = kNoSlot;
  const FrameView frame = rendered_frame(e);
  if (!frame.keys) return std::nullopt;
  if (frame.keys == r.keys.get()) {
    slot = slot_of(e, fixture, attr);  // through the layout's name cache
    if (slot >= static_cast<std::int32_t>(frame.count)) return std::nullopt;
  } else {
    slot = frame.keys->find(fixture, attr);
  }
  if (slot < 0 || !frame.present[slot]) return std::nullopt;
  return frame.values[slot];
}

void output_values(const Engine& e, std::string_view attr, std::uint32_t first, std::size_t count, float fallback,
                   float* out, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) out[i * stride] = fallback;
  const FrameView frame = rendered_frame(e);
  if (!frame.keys) return;
  // As output_value: the layout's own tables while the frame is of it.
  const bool current = frame.keys == e.render.keys.get();
  const std::int32_t name = current ? name_of(e, attr) : frame.keys->name_of(attr);
  if (name < 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    const auto fixture = first + static_cast<std::uint32_t>(i);
    const std::int32_t slot = current ? slot_of_name(e, fixture, name) : frame.keys->slot(fixture, name);
    if (slot < 0 || static_cast<std::size_t>(slot) >= frame.count || !frame.present[slot]) continue;
    out[i * stride] = frame.values[slot];
  }
}

}  // namespace brivane
