/*
 * Plays the cue lists of the executors: go, back and goto start a cue with a fade, while fader,
 * flash and release open or close what is playing. Faded starts pass through start_transition,
 * which records where each value begins and which intensities fade out, by render slot when the
 * layout's data is current and by attribute key otherwise. Progress is computed from the engine
 * clock, so nothing here advances a fade. The functions take no lock themselves, and the views at
 * the end turn the same state into status values.
 */
#include "engine/executor.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/render.hpp"
#include "engine/show_install.hpp"

namespace brivane {

namespace {

ExecutorState* find_executor(Engine& engine, std::uint8_t id) {
  if (id == 0) return nullptr;  // 0 names no executor
  for (auto& e : engine.executors)
    if (e.id == id) return &e;
  return nullptr;
}

// Numbers starts in order: a later start has a higher number, and the first one gets 1.
void stamp(Engine& engine, ExecutorState& e) {
  ++engine.go_counter;
  e.started = engine.go_counter;
}

// The cue shows at once, without a fade.
void immediate_start(Engine& engine, ExecutorState& e) {
  // So far in the past that the progress clamps to 1: with a fade of 5, 1000000 / 5 is far above
  // it.
  e.fade_start = engine.clock - 1000000.0;
  e.from_values.clear();
  e.fade_outs.clear();
}

// Leaves next, level and flash alone; the cache is refreshed last because it is derived from the
// fields cleared here.
void clear_playback(Engine& engine, ExecutorState& e) {
  e.current.reset();
  e.from_values.clear();
  e.fade_outs.clear();
  refresh_executor_cache(engine, e);
}

json::OrderedJson ordered_float(float f) {
  json::Json v = json::float_value(f);
  if (v.is_null()) return json::OrderedJson(nullptr);
  return json::OrderedJson(v.get<double>());
}

}  // namespace

// A flash counts even with the fader at zero, but without a current cue nothing is active.
bool executor_active(const ExecutorState& e) {
  return e.current && (e.flash || clamp_float(e.level, 0.0f, 1.0f) > kClosedLevel);
}

// Share of the current cue's fade that has passed, 0 to 1. With a fade of 4 begun at clock 10,
// clock 11 gives 0.25; no valid cue or no fade gives 1, meaning finished.
float executor_progress(const Engine& engine, const ExecutorState& e) {
  if (!e.current || *e.current >= e.cues.size()) return 1.0f;
  float fade = e.cues[*e.current].fade;
  if (fade <= 0.0f) return 1.0f;
  return static_cast<float>(clamp_double((engine.clock - e.fade_start) / static_cast<double>(fade), 0.0, 1.0));
}

namespace {

// Fixture in the high half, attribute in the low half: fixture 3 with attribute 5 is
// 0x0000000300000005. The fade-out loop below takes it apart again.
std::uint64_t packed(std::uint32_t fixture, AttrId attr) { return (std::uint64_t{fixture} << 32) | attr; }

// The transition by key: used right after a new show, while the last frame
// is still that of the previous layout (read by key through output_value).
// Keys are the engine's attribute ids; no text map is built.
void start_transition_by_keys(Engine& engine, ExecutorState& e, std::uint64_t k, float p, bool active) {
  std::unordered_map<std::uint64_t, float> from_before;
  for (const KeyLevel& f : e.from_values) from_before.emplace(packed(f.fixture, f.attr), f.level);
  // What the executor shows now of its current cue, in cue order.
  std::unordered_map<std::uint64_t, float> shown;
  std::vector<std::uint64_t> shown_order;
  if (e.current && *e.current < e.cues.size()) {
    for (const CueValue& v : e.cues[*e.current].values) {
      const std::uint64_t key = packed(v.fixture, engine.attr_names.intern(v.attr));
      const float value = static_cast<float>(v.value);
      auto f = from_before.find(key);
      const float from = f != from_before.end() ? f->second : value;
      // A fade from 0 to 200 at p = 0.25 shows 50. If the cue names a key twice, the later value
      // wins but the key keeps its first place in the order.
      auto [it, fresh] = shown.insert_or_assign(key, from + (value - from) * p);
      if (fresh) shown_order.push_back(key);
    }
  }
  auto is_intensity = [&](std::uint32_t fixture, std::string_view attr) {
    auto it = engine.channel_flags.find(AttrKeyView{fixture, attr});
    return it != engine.channel_flags.end() && it->second.intensity;
  };

  // Where each value of the new cue starts from.
  KeyLevels from;
  std::unordered_map<std::uint64_t, std::size_t> from_index;
  for (const CueValue& v : e.cues[k].values) {
    const AttrId attr = engine.attr_names.intern(v.attr);
    float start = 0.0f;
    if (is_intensity(v.fixture, v.attr)) {
      // An intensity fades in from what this executor showed, never from another's.
      if (active) {
        auto a = shown.find(packed(v.fixture, attr));
        if (a != shown.end()) start = a->second;
      }
    } else if (auto o = output_value(engine, v.fixture, v.attr)) {
      // Other attributes move on from the last output, whoever produced it, and from their default
      // only when the output has no such key.
      start = *o;
    } else if (auto d = engine.defaults.find(AttrKeyView{v.fixture, v.attr}); d != engine.defaults.end()) {
      start = static_cast<float>(d->second);
    }
    // One entry per key, however often the cue names it.
    auto [it, fresh] = from_index.try_emplace(packed(v.fixture, attr), from.size());
    if (fresh)
      from.push_back(KeyLevel{v.fixture, attr, start});
    else
      from[it->second].level = start;
  }

  // Intensities the new cue drops fade out from where they stood.
  KeyLevels outs;
  for (std::uint64_t key : shown_order) {
    const auto fixture = static_cast<std::uint32_t>(key >> 32);
    const auto attr = static_cast<AttrId>(key & 0xFFFFFFFFu);
    // Only intensities are listed; other attributes that the new cue lacks get no fade-out.
    if (is_intensity(fixture, engine.attr_names.names[attr]) && !from_index.count(key))
      outs.push_back(KeyLevel{fixture, attr, shown[key]});
  }

  e.from_values = std::move(from);
  e.fade_outs = std::move(outs);
  e.current = k;
  e.fade_start = engine.clock;
  // This path fills no cache of its own, so it is rebuilt from the fields just set.
  refresh_executor_cache(engine, e);
}

// The same transition over the render slots, reading the last frame from
// the slot buffers. Every intensity key has a slot; a key without one is
// neither in the last frame nor in Engine.defaults, so it starts from 0.
void start_transition_by_slots(Engine& engine, ExecutorState& e, std::uint64_t k, float p, bool active) {
  RenderState& r = engine.render;
  // Entries of the shared slot arrays count only when they carry this mark, so leftovers of
  // earlier transitions need no clearing.
  const std::uint32_t mark = next_transition_mark(r);
  const ExecutorCache& old = e.cache;
  auto key_of = [&](std::int32_t slot) {
    return KeyLevel{r.slot_fixture[slot], r.attr_of_name[r.slot_name[slot]], 0.0f};
  };

  if (e.current && *e.current < e.cues.size()) {
    const ResolvedCue& cur = e.resolved[*e.current];
    for (std::size_t j = 0; j < cur.values.size(); ++j) {
      const ResolvedValue& v = cur.values[j];
      if (v.slot < 0) continue;
      // has_from and from are indexed by position in the cue, not by slot; start_transition has
      // checked that the lengths agree.
      const float from = old.has_from[j] ? old.from[j] : v.value;
      r.shown[v.slot] = from + (v.value - from) * p;
      r.shown_marks[v.slot] = mark;
    }
  }

  const CueOut& next = e.cues[k];
  const ResolvedCue& rn = e.resolved[k];
  KeyLevels from;
  from.reserve(rn.values.size());
  ExecutorCache cache;
  // Each value of the new cue gets a start below, so every position is flagged.
  cache.has_from.assign(rn.values.size(), 1);
  cache.from.assign(rn.values.size(), 0.0f);
  for (std::size_t j = 0; j < rn.values.size(); ++j) {
    const ResolvedValue& v = rn.values[j];
    float start = 0.0f;
    if (v.slot >= 0) {
      if (v.flags & kSlotIntensity) {
        // An executor that was not active starts its intensities from 0, even if its old cue held
        // the same slot.
        if (active && r.shown_marks[v.slot] == mark) start = r.shown[v.slot];
      } else if (r.present[v.slot]) {
        start = r.values[v.slot];
      } else if (r.kinds[v.slot] == SlotKind::Real) {
        start = r.seed[v.slot];
      }
      if (r.start_marks[v.slot] != mark) {  // a key met twice starts from the same value
        KeyLevel f = key_of(v.slot);
        f.level = start;
        from.push_back(f);
      }
      // Read again in the fade-out loop, where it tells that the new cue still drives this slot.
      r.start_marks[v.slot] = mark;
    } else {
      // Without a slot the key must come from the cue itself, whose values stand in the same order
      // as the resolved ones.
      from.push_back(KeyLevel{next.values[j].fixture, engine.attr_names.intern(next.values[j].attr), start});
    }
    // Stored per position, so a repeated key has its start here each time although from_values
    // lists it once.
    cache.from[j] = start;
  }

  KeyLevels outs;
  if (e.current && *e.current < e.cues.size()) {
    const ResolvedCue& rc = e.resolved[*e.current];
    for (std::size_t j = 0; j < rc.values.size(); ++j) {
      const ResolvedValue& v = rc.values[j];
      if (v.slot < 0 || !(v.flags & kSlotIntensity)) continue;
      // Skips slots the new cue takes over and slots already listed, so no intensity fades out
      // twice.
      if (r.start_marks[v.slot] == mark || r.out_marks[v.slot] == mark) continue;
      r.out_marks[v.slot] = mark;
      KeyLevel f = key_of(v.slot);
      // Filled by the first loop of this same call, which ran over the same cue.
      f.level = r.shown[v.slot];
      outs.push_back(f);
      cache.fade_outs.emplace_back(v.slot, r.shown[v.slot]);
    }
  }

  e.from_values = std::move(from);
  e.fade_outs = std::move(outs);
  e.current = k;
  e.fade_start = engine.clock;
  // Marks the cache as built for this layout, which start_transition checks before it takes the
  // slot path again.
  cache.generation = r.generation;
  e.cache = std::move(cache);
}

}  // namespace

// Starts cue k; an index past the end changes nothing. Progress and activity are read first,
// because both depend on the current cue and fade start that the transition replaces.
void start_transition(Engine& engine, ExecutorState& e, std::uint64_t k) {
  if (k >= e.cues.size()) return;
  const float p = executor_progress(engine, e);
  const bool active = executor_active(e);
  const RenderState& r = engine.render;
  // The slot path needs the last frame and this cache to belong to the present layout, and the
  // resolved cues and stored starts to match the cue list in length. After a new show the keys are
  // used instead.
  const bool slots_current = r.rendered_generation == r.generation && e.cache.generation == r.generation &&
                             e.resolved.size() == e.cues.size() &&
                             (!e.current || *e.current >= e.cues.size() ||
                              e.cache.has_from.size() == e.cues[*e.current].values.size());
  if (slots_current)
    start_transition_by_slots(engine, e, k, p, active);
  else
    start_transition_by_keys(engine, e, k, p, active);
}

// Plays the armed cue and arms the following one, wrapping at the end: of 3 cues, playing index 2
// arms 0. Returns true when this go also opened a closed fader.
bool exec_go(Engine& engine, std::uint8_t id) {
  ExecutorState* e = find_executor(engine, id);
  if (!e || e->cues.empty()) return false;
  const std::uint64_t n = e->cues.size();
  // The armed index may lie past the end of the list; the last cue is then played.
  const std::uint64_t k = std::min(e->next, n - 1);
  const bool fresh = e->level <= kClosedLevel && !e->flash;
  start_transition(engine, *e, k);
  e->next = (k + 1) % n;
  // Only after the transition: with the level already at 1 the executor would count as active, and
  // intensities would start from the old cue instead of 0.
  if (fresh) e->level = 1.0f;
  stamp(engine, *e);
  return fresh;
}

void exec_back(Engine& engine, std::uint8_t id) {
  ExecutorState* e = find_executor(engine, id);
  if (!e || !e->current) return;
  const std::uint64_t n = e->cues.size();
  const std::uint64_t c = *e->current;
  const std::uint64_t m = std::max<std::uint64_t>(n, 1);
  // Adding n first keeps the unsigned subtraction from wrapping at cue 0: with 4 cues, 0 goes to 3
  // and 2 goes to 1. m keeps the divisor above zero for an empty list.
  const std::uint64_t k = (n + c - 1) % m;
  start_transition(engine, *e, k);
  e->next = (k + 1 == m) ? 0 : k + 1;
  stamp(engine, *e);
}

void exec_goto(Engine& engine, std::uint8_t id, std::uint64_t index) {
  ExecutorState* e = find_or_add_executor(engine, id);
  if (!e) return;
  const std::uint64_t n = e->cues.size();
  // An index past the end leaves both the current and the armed cue as they are.
  start_transition(engine, *e, index);
  if (index < n) e->next = (index + 1 == n) ? 0 : index + 1;
  stamp(engine, *e);
}

// Only arms the cue for the next start; what is playing goes on.
void exec_cue(Engine& engine, std::uint8_t id, std::uint64_t index) {
  ExecutorState* e = find_or_add_executor(engine, id);
  if (e && index < e->cues.size()) e->next = index;
}

void exec_swap(Engine& engine, std::uint8_t a, std::uint8_t b) {
  if (a == b) return;
  if (!find_or_add_executor(engine, a) || !find_or_add_executor(engine, b)) return;
  // Look both up again: adding b may have moved a.
  auto index_of = [&](std::uint8_t id) {
    // Needs no bound, since both ids were found or added above.
    std::size_t i = 0;
    while (engine.executors[i].id != id) ++i;
    return i;
  };
  const std::size_t ia = index_of(a), ib = index_of(b);
  ExecutorState& ea = engine.executors[ia];
  ExecutorState& eb = engine.executors[ib];
  std::swap(ea, eb);
  // The whole record has moved, cues and running fade included, so only the ids are swapped back.
  std::swap(ea.id, eb.id);  // ids stay where they were
  // An executor just added may have no output entry yet.
  if (engine.executor_out.size() < engine.executors.size())
    engine.executor_out.resize(engine.executors.size(), 0.0f);
  std::swap(engine.executor_out[ia], engine.executor_out[ib]);
}

void exec_level(Engine& engine, std::uint8_t id, float level) {
  ExecutorState* e = find_or_add_executor(engine, id);
  if (!e) return;
  const float v = clamp_float(level, 0.0f, 1.0f);
  // An open fader only moves. Closing it this way keeps the current cue.
  if (e->level > kClosedLevel) {
    e->level = v;
    return;
  }
  e->level = v;
  if (v > kClosedLevel && !e->flash) {
    const std::uint64_t n = e->cues.size();
    // Opening starts the armed cue at full progress and arms the one after it. A cue still current
    // is kept, and only the start number is renewed.
    if (!e->current && n > 0) {
      e->current = std::min(e->next, n - 1);
      e->next = (*e->current + 1) % n;
      immediate_start(engine, *e);
      refresh_executor_cache(engine, *e);
    }
    stamp(engine, *e);
  }
}

void exec_flash(Engine& engine, std::uint8_t id, bool on) {
  ExecutorState* e = find_or_add_executor(engine, id);
  if (!e) return;
  e->flash = on;
  if (on) {
    const std::uint64_t n = e->cues.size();
    if (!e->current && n > 0) {
      // Unlike opening the fader, a flash does not advance next, so a later go plays this same
      // cue.
      e->current = std::min(e->next, n - 1);
      immediate_start(engine, *e);
      refresh_executor_cache(engine, *e);
    }
    stamp(engine, *e);
  } else if (e->level <= kClosedLevel) {
    // Letting go ends playback only when the fader is closed; an open one carries the cue on.
    clear_playback(engine, *e);
  }
}

void exec_release(Engine& engine, std::uint8_t id) {
  ExecutorState* e = find_or_add_executor(engine, id);
  if (!e) return;
  // Before the clearing, which forgets the current cue: the next start then repeats the released
  // cue.
  if (e->current) e->next = *e->current;
  e->level = 0.0f;
  e->flash = false;
  clear_playback(engine, *e);
}

ExecutorView executor_view(const Engine& engine, std::size_t index) {
  const ExecutorState& e = engine.executors[index];
  ExecutorView v;
  v.id = e.id;
  v.current = e.current;
  // Clamped as exec_go does it, so the view names the cue that a go would play; without cues it
  // stays unset.
  if (!e.cues.empty()) v.next = std::min<std::uint64_t>(e.next, e.cues.size() - 1);
  v.progress = executor_progress(engine, e);
  v.active = executor_active(e);
  v.level = e.level;
  if (v.active && index < engine.executor_out.size()) v.out = engine.executor_out[index];
  return v;
}

void executor_views(const Engine& engine, std::vector<ExecutorView>& out) {
  out.clear();
  for (std::size_t i = 0; i < engine.executors.size(); ++i) out.push_back(executor_view(engine, i));
}

json::OrderedJson executor_status(const Engine& engine, std::size_t index) {
  return executor_status_json(executor_view(engine, index));
}

// Works from the view alone, so it needs no access to the engine. A missing current or next cue
// becomes null.
json::OrderedJson executor_status_json(const ExecutorView& v) {
  json::OrderedJson o = json::OrderedJson::object();
  o["id"] = v.id;
  o["current"] = v.current ? json::OrderedJson(*v.current) : json::OrderedJson(nullptr);
  o["next"] = v.next ? json::OrderedJson(*v.next) : json::OrderedJson(nullptr);
  o["progress"] = ordered_float(v.progress);
  o["active"] = v.active;
  o["level"] = ordered_float(v.level);
  o["out"] = ordered_float(v.out);
  return o;
}

json::OrderedJson executors_status(const Engine& engine) {
  json::OrderedJson list = json::OrderedJson::array();
  for (std::size_t i = 0; i < engine.executors.size(); ++i) list.push_back(executor_status(engine, i));
  return list;
}

}  // namespace brivane
