// One frame of rendering over the slot layout.
#include "engine/render.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/aim.hpp"
#include "engine/effects.hpp"
#include "json/json.hpp"

namespace brivane {

std::uint16_t round_to_u16(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and everything at or below zero
  if (v >= 65535.0f) return 65535;
  // Exact: below 2^24 the fraction of a float is itself exact.
  const auto whole = static_cast<std::uint32_t>(v);
  const float fraction = v - static_cast<float>(whole);
  return static_cast<std::uint16_t>(whole + (fraction >= 0.5f ? 1u : 0u));
}

namespace {

// Progress of a fade that began at `start` and lasts `duration` seconds.
float fade_progress(double clock, double start, float duration) {
  if (duration <= 0.0f) return 1.0f;
  return static_cast<float>(clamp_double((clock - start) / static_cast<double>(duration), 0.0, 1.0));
}

// max() where a NaN operand is ignored.
inline float max_ignoring_nan(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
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

void render_fixtures(Engine& e) {
  RenderState& r = e.render;
  const std::size_t n = r.kinds.size();
  ValueView map{r.values.data(), r.present.data(), 1};

  // 1. Seed with the defaults.
  if (n) {
    std::memcpy(r.values.data(), r.seed.data(), n * sizeof(float));
    std::memcpy(r.present.data(), r.base_present.data(), n * sizeof(std::uint32_t));
  }
  if (++r.frame_mark == 0) {  // wrapped: forget every old mark
    std::fill(r.layer_priority.begin(), r.layer_priority.end(), RenderState::LayerMark{});
    r.frame_mark = 1;
  }
  // 2. Aimed heads start on their default point.
  for (std::int32_t a : r.initial_aims) aim_pan_tilt(e, r.aims[a], map);

  // 3. Layers: active executors by priority, then start order.
  r.layers.clear();
  for (std::size_t i = 0; i < e.executors.size(); ++i) {
    const ExecutorState& ex = e.executors[i];
    if (ex.current && (ex.flash || clamp_float(ex.level, 0.0f, 1.0f) > kClosedLevel)) r.layers.push_back(i);
  }
  for (std::size_t a = 1; a < r.layers.size(); ++a) {  // stable insertion sort
    std::size_t v = r.layers[a];
    std::size_t b = a;
    auto before = [&](std::size_t x, std::size_t y) {
      const ExecutorState& ex = e.executors[x];
      const ExecutorState& ey = e.executors[y];
      return ex.priority < ey.priority || (ex.priority == ey.priority && ex.started < ey.started);
    };
    while (b > 0 && before(v, r.layers[b - 1])) {
      r.layers[b] = r.layers[b - 1];
      --b;
    }
    r.layers[b] = v;
  }

  // 4. Out levels.
  e.executor_out.assign(e.executors.size(), 0.0f);
  const MatrixLook* look = nullptr;
  float look_level = 0.0f;

  // 5. Each layer.
  for (std::size_t i : r.layers) {
    ExecutorState& ex = e.executors[i];
    if (!ex.current || *ex.current >= ex.cues.size()) continue;
    if (ex.cache.generation != r.generation || ex.resolved.size() != ex.cues.size())
      refresh_executor_cache(e, ex);
    const float w = ex.flash ? 1.0f : clamp_float(ex.level, 0.0f, 1.0f);
    const CueOut& cue = ex.cues[*ex.current];
    const ResolvedCue& rc = ex.resolved[*ex.current];
    if (cue.matrix) {
      look = &*cue.matrix;
      look_level = w;
    }
    const float p = fade_progress(e.clock, ex.fade_start, cue.fade);
    const std::int32_t prio = ex.priority;
    const std::int32_t real = r.real_count;
    r.aim_list.clear();

    const ExecutorCache& cache = ex.cache;
    const bool has_cache = cache.has_from.size() == rc.values.size();
    const std::size_t nv = rc.values.size();
    if (rc.simple_meter) {
      // Every intensity key once: the level is the plain maximum merged.
      float top = 0.0f;
      float* const vals = r.values.data();
      const std::uint32_t* const present = r.present.data();
      RenderState::LayerMark* const marks = r.layer_priority.data();
      const std::uint32_t frame = r.frame_mark;
      const ResolvedValue* const rv = rc.values.data();
      const std::uint8_t* const has_from = has_cache ? cache.has_from.data() : nullptr;
      const float* const froms = has_cache ? cache.from.data() : nullptr;
      for (std::size_t j = 0; j < nv; ++j) {
        const ResolvedValue& v = rv[j];
        const std::int32_t slot = v.slot;
        if (slot < 0 || (slot >= real && present[slot] != 1)) continue;
        if (v.aim >= 0) r.aim_list.push_back(v.aim);
        float x = v.value;
        if (has_from && has_from[j] && (v.flags & (kSlotFade | kSlotIntensity))) {
          const float from = froms[j];
          x = from + (x - from) * p;
        }
        if (v.flags & kSlotIntensity) {
          x = x * w;
          RenderState::LayerMark& m = marks[slot];
          vals[slot] = (m.frame == frame && m.priority < prio) ? x : max_ignoring_nan(vals[slot], x);
          m.frame = frame;
          m.priority = prio;
          top = max_ignoring_nan(top, x);
        } else {
          vals[slot] = x;
        }
      }
      for (const auto& [slot, f] : cache.fade_outs) {
        const float y = f * (1.0f - p) * w;
        if (map.has(slot)) merge_htp(r, slot, y, prio);
        top = max_ignoring_nan(top, y);
      }
      for (std::int32_t a : r.aim_list) aim_pan_tilt(e, r.aims[a], map);
      for (const ResolvedEffect& fx : rc.effects) evaluate_effect(e, map, fx, w);
      e.executor_out[i] = top / 65535.0f;
      continue;
    }

    start_meter(r);
    Meter meter{r};
    for (std::size_t j = 0; j < nv; ++j) {
      const ResolvedValue& v = rc.values[j];
      if (!map.has(v.slot)) continue;
      if (v.aim >= 0) r.aim_list.push_back(v.aim);
      float x = v.value;
      if (has_cache && cache.has_from[j] && (v.flags & (kSlotFade | kSlotIntensity))) {
        const float from = cache.from[j];
        x = from + (x - from) * p;
      }
      if (v.flags & kSlotIntensity) {
        x = x * w;
        merge_htp(r, v.slot, x, prio);
        meter.set(v.slot, x);
      } else {
        r.values[v.slot] = x;
      }
    }
    for (const auto& [slot, f] : cache.fade_outs) {
      const float y = f * (1.0f - p) * w;
      if (slot < 0) {
        meter.orphan = max_ignoring_nan(meter.orphan, y);
        continue;
      }
      if (map.has(slot)) merge_htp(r, slot, y, prio);
      meter.set(slot, max_ignoring_nan(meter.touched(slot) ? r.meter[slot] : 0.0f, y));
    }
    for (std::int32_t a : r.aim_list) aim_pan_tilt(e, r.aims[a], map);
    for (const ResolvedEffect& fx : rc.effects) {
      evaluate_effect(e, map, fx, w);
      if (is_level_effect(fx.kind) && !fx.targets.empty()) {
        for (const EffectTarget& t : fx.targets)
          if (t.dimmer_flagged && !meter.touched(t.dimmer)) meter.set(t.dimmer, 0.0f);
        ValueView mv = meter.view();
        evaluate_effect(e, mv, fx, w);
      }
    }
    float top = max_ignoring_nan(0.0f, meter.orphan);
    for (std::int32_t slot : r.meter_touched) top = max_ignoring_nan(top, r.meter[slot]);
    e.executor_out[i] = top / 65535.0f;
  }

  // 7. The look the LED matrix shows.
  if (e.programmer_look) {
    e.active_look = *e.programmer_look;
    e.active_look_level = 1.0f;
  } else if (look) {
    e.active_look = *look;
    e.active_look_level = look_level;
  } else {
    e.active_look.reset();
  }

  // 8. Finished programmer fades go.
  if (!e.fades.empty()) {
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

  // 9-10. Programmer values replace whatever the executors gave.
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

  // 11. Programmer effects.
  refresh_programmer_effects(e);
  for (const ResolvedEffect& fx : r.programmer_effects) evaluate_effect(e, map, fx, 1.0f);

  // 12. Pulses override everything.
  refresh_pulse_slots(e);
  if (!e.pulses.empty()) {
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
  for (const ChannelWrite& w : r.writes) {
    float x = (w.slot >= 0 && r.present[w.slot]) ? r.values[w.slot] : w.fallback;
    if (w.intensity) x = x * grand_master;
    std::uint16_t v = round_to_u16(x);
    out[w.dst] = w.fine ? static_cast<std::uint8_t>(v & 0xFF) : static_cast<std::uint8_t>(v >> 8);
  }
}

namespace {

// A new layout whose rendered keys sit in the same slots as those the output
// map was built for (a show sent again with its patch unchanged, the common
// case): the map and its cells stay, and no frame pays for rebuilding them.
bool output_keys_unchanged(const RenderState& r) {
  const std::size_t n = r.kinds.size();
  if (!r.output_keys || r.output_cells.cells.size() != n || r.output_present.size() != n) return false;
  const OutputKeys& old = *r.output_keys;
  if (old.attrs != r.names) return false;  // then name ids mean the same names
  std::size_t k = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if ((r.present[s] != 0) != (r.output_present[s] != 0)) return false;
    if (!r.present[s]) continue;
    if (k >= old.keys.size() || r.output_slots[k] != static_cast<std::int32_t>(s) ||
        old.keys[k].first != r.slot_fixture[s] || old.keys[k].second != r.slot_name[s])
      return false;
    ++k;
  }
  return k == old.keys.size();
}

}  // namespace

void publish_output(Engine& e) {
  RenderState& r = e.render;
  const std::size_t n = r.kinds.size();
  bool same = r.output_generation == r.generation && r.output_cells.cells.size() == n &&
              r.output_present.size() == n;
  if (same && r.conditional_end > r.real_count) {
    for (std::int32_t s = r.real_count; s < r.conditional_end && same; ++s)
      same = (r.output_present[s] != 0) == (r.present[s] != 0);
  }
  if (!same && r.output_generation != r.generation && output_keys_unchanged(r)) {
    r.output_generation = r.generation;
    same = true;
  }
  if (!same) {
    // The keys changed (a new show, or aiming inserted pan/tilt): rebuild.
    e.output.clear();
    e.output.reserve(n);
    r.output_cells.cells.assign(n, nullptr);
    r.output_present.assign(n, 0);
    r.output_slots.clear();
    auto keys = std::make_shared<OutputKeys>();
    keys->attrs = r.names;
    keys->names.reserve(r.names.size());
    for (const std::string& name : r.names)
      keys->names.push_back(json::Json(name).dump(-1, ' ', false, json::Json::error_handler_t::replace));
    for (std::size_t s = 0; s < n; ++s) {
      if (!r.present[s]) continue;
      auto [it, ok] = e.output.emplace(AttrKey{r.slot_fixture[s], r.names[r.slot_name[s]]}, 0.0f);
      r.output_cells.cells[s] = &it->second;
      r.output_present[s] = 1;
      r.output_slots.push_back(static_cast<std::int32_t>(s));
      keys->keys.emplace_back(r.slot_fixture[s], r.slot_name[s]);
    }
    char digits[16];
    keys->prefix_end.reserve(keys->keys.size());
    for (const auto& [fixture, name] : keys->keys) {
      keys->prefixes.push_back('"');
      auto end = std::to_chars(digits, digits + sizeof digits, fixture).ptr;
      keys->prefixes.append(digits, end);
      keys->prefixes.push_back('.');
      keys->prefixes.append(keys->names[name], 1, std::string::npos);  // the name's closing quote included
      keys->prefixes.push_back(':');
      keys->prefix_end.push_back(keys->prefixes.size());
    }
    r.output_keys = std::move(keys);
    // Walk the map's nodes in memory order when refreshing them.
    r.output_cells.order.clear();
    for (std::int32_t slot : r.output_slots) r.output_cells.order.emplace_back(r.output_cells.cells[slot], slot);
    std::sort(r.output_cells.order.begin(), r.output_cells.order.end(),
              [](const auto& a, const auto& b) { return std::less<float*>{}(a.first, b.first); });
    r.output_values.assign(r.output_slots.size(), 0.0f);
    r.output_generation = r.generation;
  }
  for (const auto& [cell, slot] : r.output_cells.order) *cell = r.values[slot];
  for (std::size_t k = 0; k < r.output_slots.size(); ++k) r.output_values[k] = r.values[r.output_slots[k]];
}

std::optional<float> output_value(const Engine& e, std::uint32_t fixture, std::string_view attr) {
  auto it = e.output.find(AttrKeyView{fixture, attr});
  if (it == e.output.end()) return std::nullopt;
  return it->second;
}

}  // namespace brivane
