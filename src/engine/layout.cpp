// Building the render layout: slots for every key the renderer can meet, and
// cue values, effects, aiming, programmer values and channel writes resolved
// to them.
#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "engine/render.hpp"
#include "json/json.hpp"

namespace brivane {

namespace {

// The fixture id fills the high 32 bits and the name index the low ones, so no two pairs share a
// key: fixture 2 with name 3 gives 8589934595.
std::uint64_t pack(std::uint32_t fixture, std::uint32_t name) {
  return (static_cast<std::uint64_t>(fixture) << 32) | name;
}

// Picks one of 64 cache places from the length and the end letters: "pan" gives 93 + 784 + 110 =
// 987, and 987 & 63 is 27. Names may collide, as find_name compares the text.
std::size_t name_hint(std::string_view attr) {
  if (attr.empty()) return 0;
  return (attr.size() * 31u + static_cast<unsigned char>(attr.front()) * 7u +
          static_cast<unsigned char>(attr.back())) & 63u;
}

// A lookup that finds its name through the map stores it as the hint, even though the tables are
// const here, so threads must not look up names in the same tables at once. Misses are not stored.
std::int32_t find_name(const RenderState& r, std::string_view attr) {
  std::int32_t& hint = r.name_cache[name_hint(attr)];
  if (hint >= 0 && r.names[hint] == attr) return hint;
  auto n = r.name_ids.find(attr);
  if (n == r.name_ids.end()) return -1;
  hint = static_cast<std::int32_t>(n->second);
  return hint;
}

std::int32_t find_slot(const RenderState& r, std::uint32_t fixture, std::string_view attr) {
  std::int32_t name = find_name(r, attr);
  if (name < 0) return kNoSlot;
  return r.slot_index.find(pack(fixture, static_cast<std::uint32_t>(name)));
}

// The name is added if it is new, then the pair. A pair that already has a slot keeps its kind,
// flags and seed, and the arguments for them are ignored; a caller that must change them writes to
// the arrays afterwards.
std::int32_t add_slot(RenderState& r, std::uint32_t fixture, std::string_view attr, SlotKind kind,
                      std::uint8_t flags, float seed) {
  std::int32_t found = find_name(r, attr);
  std::uint32_t name;
  if (found < 0) {
    name = static_cast<std::uint32_t>(r.names.size());
    r.names.emplace_back(attr);
    r.name_ids.emplace(std::string(attr), name);
  } else {
    name = static_cast<std::uint32_t>(found);
  }
  const auto fresh = static_cast<std::int32_t>(r.kinds.size());
  const std::int32_t slot = r.slot_index.insert(pack(fixture, name), fresh);
  if (slot != fresh) return slot;
  // These five arrays grow together, so one slot number indexes them all.
  r.slot_fixture.push_back(fixture);
  r.slot_name.push_back(name);
  r.kinds.push_back(kind);
  r.flags.push_back(flags);
  r.seed.push_back(seed);
  return slot;
}

}  // namespace

std::int32_t slot_of(const Engine& engine, const AttrKey& key) {
  return find_slot(engine.render, key.fixture, key.attr);
}

std::int32_t slot_of(const Engine& engine, std::uint32_t fixture, std::string_view attr) {
  return find_slot(engine.render, fixture, attr);
}

std::int32_t name_of(const Engine& engine, std::string_view attr) { return find_name(engine.render, attr); }

std::int32_t slot_of_name(const Engine& engine, std::uint32_t fixture, std::int32_t name) {
  if (name < 0) return kNoSlot;
  return engine.render.slot_index.find(pack(fixture, static_cast<std::uint32_t>(name)));
}

// Goes from engine attribute id to layout name to slot without touching text. An id past the
// table, or one the layout has no name for, gives kNoSlot.
std::int32_t slot_of_key(const Engine& engine, std::uint32_t fixture, AttrId attr) {
  const RenderState& r = engine.render;
  const std::int32_t name = attr < r.name_of_attr.size() ? r.name_of_attr[attr] : -1;
  if (name < 0) return kNoSlot;
  return r.slot_index.find(pack(fixture, static_cast<std::uint32_t>(name)));
}

// Raising the mark makes every older stamp stale at once, so the arrays need no clearing per
// transition. When the counter wraps to 0 the stamps are wiped and counting resumes at 1,
// otherwise old stamps could match again and 0 would count as written.
std::uint32_t next_transition_mark(RenderState& r) {
  if (++r.transition_mark == 0) {
    std::fill(r.shown_marks.begin(), r.shown_marks.end(), 0u);
    std::fill(r.start_marks.begin(), r.start_marks.end(), 0u);
    std::fill(r.out_marks.begin(), r.out_marks.end(), 0u);
    r.transition_mark = 1;
  }
  return r.transition_mark;
}

std::int32_t SlotKeys::find(std::uint32_t fixture_id, std::string_view attr) const {
  return slot(fixture_id, name_of(attr));
}

// Unlike find_name this keeps no hint, so looking a name up writes nothing to the shared keys.
std::int32_t SlotKeys::name_of(std::string_view attr) const {
  auto n = name_ids.find(attr);
  return n == name_ids.end() ? -1 : static_cast<std::int32_t>(n->second);
}

std::int32_t SlotKeys::slot(std::uint32_t fixture_id, std::int32_t name) const {
  if (name < 0) return kNoSlot;
  return index.find(pack(fixture_id, static_cast<std::uint32_t>(name)));
}

// Built by the first caller while others wait, then only read. Slot s owns the text from ends[s -
// 1] (0 for the first slot) to ends[s], colon included: fixture 12 with "pan" in slot 0 gives
// "12.pan": and ends[0] is 9.
const SlotKeys::Texts& SlotKeys::texts() const {
  std::call_once(texts_once_, [this] {
    // Each name is escaped once, however many fixtures use it. Invalid UTF-8 is replaced, since
    // the default handler would throw.
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string& n : names)
      quoted.push_back(json::Json(n).dump(-1, ' ', false, json::Json::error_handler_t::replace));
    char digits[16];
    texts_.ends.reserve(fixture.size());
    for (std::size_t s = 0; s < fixture.size(); ++s) {
      texts_.text.push_back('"');
      auto end = std::to_chars(digits, digits + sizeof digits, fixture[s]).ptr;
      texts_.text.append(digits, end);
      texts_.text.push_back('.');
      // Skipping character 0 drops the name's opening quote, as the one before the fixture id
      // already opened the string.
      texts_.text.append(quoted[name[s]], 1, std::string::npos);  // the name's closing quote included
      texts_.text.push_back(':');
      texts_.ends.push_back(texts_.text.size());
    }
  });
  return texts_;
}

namespace {

// The intensity slots of all targets lie in one flat list, and each target holds a half-open range
// of it: fixtures with two and one such attributes get [0, 2) and [2, 3). A fixture that is not in
// the patch still gets a target, with an empty range.
ResolvedEffect resolve_effect_in(const RenderState& r, const std::vector<FixtureOut>& patch,
                                 const EffectSpec& spec) {
  ResolvedEffect fx;
  fx.kind = spec.kind;
  fx.beats = spec.beats;
  fx.size = spec.size;
  fx.colors = spec.colors;
  fx.targets.reserve(spec.fixtures.size());
  for (std::uint32_t id : spec.fixtures) {
    EffectTarget t;
    t.fixture = id;
    t.pan = find_slot(r, id, "pan");
    t.tilt = find_slot(r, id, "tilt");
    t.dimmer = find_slot(r, id, "dimmer");
    t.color = find_slot(r, id, "color");
    t.dimmer_flagged = t.dimmer >= 0 && (r.flags[t.dimmer] & kSlotHasFlags);
    t.intensity_begin = t.intensity_end = static_cast<std::uint32_t>(fx.intensity.size());
    auto index = r.first_fixture.find(id);
    if (index != r.first_fixture.end()) {
      const FixtureOut* first = &patch[index->second];
      t.in_patch = true;
      const auto& chans = first->channels;
      for (std::size_t k = 0; k < chans.size(); ++k) {
        const ChannelOut& c = chans[k];
        if (!c.intensity || c.attr.empty()) continue;
        // An attribute spread over several channels has a single slot, so it is listed only for
        // its first intensity channel; otherwise the effect would meet that slot twice.
        bool seen = std::any_of(chans.begin(), chans.begin() + static_cast<std::ptrdiff_t>(k),
                                [&](const ChannelOut& o) { return o.intensity && o.attr == c.attr; });
        if (seen) continue;
        fx.intensity.push_back(find_slot(r, id, c.attr));
      }
      t.intensity_end = static_cast<std::uint32_t>(fx.intensity.size());
    }
    fx.targets.push_back(t);
  }
  return fx;
}

// Stretches shorter than this go value by value: too short to gain.
constexpr std::size_t kMinDenseRun = 16;

// A dense run is a stretch of cue values whose slots rise by exactly one, all real, intensity and
// not aimed. Twenty values on slots 40 to 59 starting at value 3 become the run {3, 20, 40}. A
// repeated or skipped slot ends the stretch.
void find_dense_runs(const RenderState& r, ResolvedCue& rc) {
  const auto alike = [&](const ResolvedValue& v) {
    return v.slot >= 0 && v.slot < r.real_count && v.aim < 0 && (v.flags & kSlotIntensity);
  };
  const std::size_t n = rc.values.size();
  for (std::size_t j = 0; j < n;) {
    if (!alike(rc.values[j])) {
      ++j;
      continue;
    }
    std::size_t end = j + 1;
    while (end < n && alike(rc.values[end]) && rc.values[end].slot == rc.values[end - 1].slot + 1) ++end;
    if (end - j >= kMinDenseRun)
      rc.dense.push_back(
          DenseRun{static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(end - j), rc.values[j].slot});
    // The value that ended the stretch is looked at again, as it may begin the next one.
    j = end;
  }
  if (rc.dense.empty()) return;
  // Levels are copied for all values, not just those in runs, so a run's first index serves both
  // arrays.
  rc.levels.reserve(n);
  for (const ResolvedValue& v : rc.values) rc.levels.push_back(v.value);
}

// Resolved values stay in step with cue.values: one without a slot is kept as an entry rather than
// dropped, because refresh_executor_cache pairs its from levels with them by position.
void resolve_cues_in(const RenderState& r, const std::vector<FixtureOut>& patch,
                     const std::vector<CueOut>& cues, std::vector<ResolvedCue>& resolved) {
  resolved.assign(cues.size(), ResolvedCue{});
  // Shared by all cues, so whatever a cue marks in it must be cleared before the next one.
  std::vector<std::uint8_t> seen(r.kinds.size(), 0);
  for (std::size_t c = 0; c < cues.size(); ++c) {
    const CueOut& cue = cues[c];
    ResolvedCue& rc = resolved[c];
    rc.values.reserve(cue.values.size());
    for (const CueValue& v : cue.values) {
      ResolvedValue rv;
      rv.slot = find_slot(r, v.fixture, v.attr);
      rv.value = static_cast<float>(v.value);
      if (rv.slot >= 0) {
        rv.flags = r.flags[rv.slot];
        if (v.attr == "aim") {
          auto a = r.aim_of.find(v.fixture);
          if (a != r.aim_of.end()) rv.aim = a->second;
        }
      }
      rc.values.push_back(rv);
    }
    find_dense_runs(r, rc);
    rc.effects.reserve(cue.effects.size());
    for (const EffectSpec& s : cue.effects) {
      rc.effects.push_back(resolve_effect_in(r, patch, s));
      if (is_level_effect(s.kind) && !s.fixtures.empty()) rc.simple_meter = false;
    }
    // The simple meter is ruled out by a level effect that has fixtures, or by two values of the
    // cue on the same intensity slot.
    if (rc.simple_meter) {
      for (const ResolvedValue& rv : rc.values) {
        if (rv.slot < 0 || !(rv.flags & kSlotIntensity)) continue;
        if (seen[rv.slot]) rc.simple_meter = false;
        seen[rv.slot] = 1;
      }
      // Clearing just the slots this cue may have marked costs less than wiping the whole array
      // for every cue.
      for (const ResolvedValue& rv : rc.values)
        if (rv.slot >= 0) seen[rv.slot] = 0;
    }
  }
}

}  // namespace

ResolvedEffect resolve_effect(const Engine& engine, const EffectSpec& spec) {
  return resolve_effect_in(engine.render, engine.fixtures, spec);
}

// New resolved values make the cached slots doubtful, so the cache loses its generation until
// refresh_executor_cache stamps it again.
void resolve_executor_cues(Engine& engine, ExecutorState& ex) {
  resolve_cues_in(engine.render, engine.fixtures, ex.cues, ex.resolved);
  ex.cache.generation = 0;
}

// Matches the executor's from levels and fade-outs to the slots of the current layout. From levels
// are stored per value of the current cue, fade-outs per entry of ex.fade_outs.
void refresh_executor_cache(Engine& engine, ExecutorState& ex) {
  ExecutorCache& cache = ex.cache;
  const bool playing = ex.current && *ex.current < ex.cues.size();
  // From levels go by value position, not by slot, so they can outlive a new layout as long as the
  // current cue has as many values as before. The request to keep them holds for one refresh only.
  const bool keep = cache.keep_from && playing && cache.has_from.size() == ex.cues[*ex.current].values.size();
  cache.keep_from = false;
  if (!keep) {
    cache.has_from.clear();
    cache.from.clear();
  }
  cache.fade_outs.clear();
  // Must come before the current cue's resolved values are read below, as the list may be shorter
  // than the cue list.
  if (ex.resolved.size() != ex.cues.size()) resolve_executor_cues(engine, ex);
  RenderState& r = engine.render;
  if (playing && !keep) {
    const ResolvedCue& rc = ex.resolved[*ex.current];
    cache.has_from.resize(rc.values.size(), 0);
    cache.from.resize(rc.values.size(), 0.0f);
    if (!ex.from_values.empty()) {
      // The from values by slot, then read back for each cue value.
      const std::uint32_t mark = next_transition_mark(r);
      for (const KeyLevel& f : ex.from_values) {
        const std::int32_t slot = slot_of_key(engine, f.fixture, f.attr);
        if (slot < 0) continue;
        // The shown buffer serves as scratch space here, and the fresh mark tells this pass's
        // levels from older ones. With a from level of 200 on slot 9 and cue values on slots 5 and
        // 9, has_from becomes {0, 1} and from {0, 200}.
        r.shown[slot] = f.level;
        r.shown_marks[slot] = mark;
      }
      for (std::size_t j = 0; j < rc.values.size(); ++j) {
        const std::int32_t slot = rc.values[j].slot;
        if (slot >= 0 && r.shown_marks[slot] == mark) {
          cache.has_from[j] = 1;
          cache.from[j] = r.shown[slot];
        }
      }
    }
  }
  cache.fade_outs.reserve(ex.fade_outs.size());
  // A fade-out whose key has no slot keeps its place with kNoSlot, so positions still match
  // ex.fade_outs.
  for (const KeyLevel& f : ex.fade_outs) cache.fade_outs.emplace_back(slot_of_key(engine, f.fixture, f.attr), f.level);
  cache.generation = r.generation;
}

// Brings one key's entry in the packed programmer list in line with engine.values and
// engine.fades. Call it after both maps have changed, as set_values does, since it reads the
// result from them.
void programmer_mirror_set(Engine& engine, const AttrKey& key) {
  RenderState& r = engine.render;
  std::int32_t slot = slot_of(engine, key);
  if (slot < 0) return;  // a key no slot has is never rendered
  std::int32_t& index = r.programmer_index[slot];
  auto v = engine.values.find(key);
  if (v == engine.values.end()) {
    if (index >= 0) {
      std::int32_t last = static_cast<std::int32_t>(r.programmer.size()) - 1;
      // The last entry fills the hole so the list stays packed: removing entry 1 of four moves
      // entry 3 there and points its slot to 1. The order of the list is therefore not stable.
      if (index != last) {
        r.programmer[index] = r.programmer[last];
        r.programmer_index[r.programmer[index].slot] = index;
      }
      r.programmer.pop_back();
      // This is a reference into programmer_index, so it is reset last, once its old value has
      // been used.
      index = -1;
    }
    return;
  }
  if (index < 0) {
    index = static_cast<std::int32_t>(r.programmer.size());
    r.programmer.emplace_back();
  }
  ProgrammerEntry& p = r.programmer[index];
  p.slot = slot;
  p.value = static_cast<float>(v->second);
  p.aim = -1;
  if (key.attr == "aim") {
    auto a = r.aim_of.find(key.fixture);
    if (a != r.aim_of.end()) p.aim = a->second;
  }
  // Start, duration and from are written only for a running fade; otherwise they may hold an
  // earlier fade's numbers and mean nothing.
  auto f = engine.fades.find(key);
  p.fading = f != engine.fades.end();
  if (p.fading) {
    p.start = f->second.start;
    p.duration = f->second.duration;
    p.from = f->second.from;
  }
}

// Needs the final slot count, since the index array is sized by it and add_slot does not extend
// it.
void rebuild_programmer_mirror(Engine& engine) {
  RenderState& r = engine.render;
  r.programmer.clear();
  r.programmer_index.assign(r.kinds.size(), -1);
  for (const auto& [key, value] : engine.values) programmer_mirror_set(engine, key);
}

namespace {

// The window holds pan minimum, pan maximum, tilt minimum, tilt maximum. An axis is limited only
// when its minimum is below its maximum, so 0 to 0 leaves it free.
void build_windows(RenderState& r, const std::map<std::uint32_t, AimFixture>& aims) {
  r.windows.clear();
  for (const auto& [id, a] : aims) {
    WindowClamp w;
    w.pan = find_slot(r, id, "pan");
    w.tilt = find_slot(r, id, "tilt");
    w.limit_pan = a.window[0] < a.window[1];
    w.limit_tilt = a.window[2] < a.window[3];
    w.pan_min = a.window[0];
    w.pan_max = a.window[1];
    w.tilt_min = a.window[2];
    w.tilt_max = a.window[3];
    // A fixture is kept only if at least one limited axis has a slot to clamp.
    if ((w.limit_pan && w.pan >= 0) || (w.limit_tilt && w.tilt >= 0)) r.windows.push_back(w);
  }
}

}  // namespace

// Works on the layout's own tables and its arguments, never on an Engine, so it can run before
// install_patch_layout swaps the result in. Slots are numbered by kind: real ones first, then
// conditional ones, with ghosts joining at install. The two end marks rely on that order.
void build_patch_layout(PatchLayout& layout, const std::vector<FixtureOut>& fixtures,
                        const AttrTable<ChannelFlags>& channel_flags, const AttrTable<std::uint16_t>& defaults,
                        const std::map<std::uint32_t, AimFixture>& aims) {
  RenderState& r = layout.tables;
  r.name_ids.clear();
  r.names.clear();
  // Hints index the names array, which was just emptied; an old one would read past its end.
  r.name_cache.fill(-1);
  r.slot_fixture.clear();
  r.slot_name.clear();
  r.kinds.clear();
  r.flags.clear();
  r.seed.clear();
  r.slot_index.clear(defaults.size() + 16);
  const std::size_t expected = defaults.size() + 16;
  r.slot_fixture.reserve(expected);
  r.slot_name.reserve(expected);
  r.kinds.reserve(expected);
  r.flags.reserve(expected);
  r.seed.reserve(expected);

  // Every patched attribute seeds the value map. Slots follow the patch
  // order, so cue values (in fixture order) walk the buffers forwards.
  // The first channel of a pair gives its flags and default, as for the maps.
  for (const FixtureOut& f : fixtures) {
    bool pan = false, tilt = false;
    for (const ChannelOut& c : f.channels) {
      // Noted before the duplicate check below, so a pan or tilt that already has a slot still
      // counts towards aiming.
      pan = pan || c.attr == "pan";
      tilt = tilt || c.attr == "tilt";
      if (c.attr.empty() || find_slot(r, f.id, c.attr) >= 0) continue;
      std::uint8_t flags = kSlotHasFlags;
      if (c.intensity) flags |= kSlotIntensity;
      if (c.fade) flags |= kSlotFade;
      add_slot(r, f.id, c.attr, SlotKind::Real, flags, static_cast<float>(c.default_value));
    }
    // A fixture with both pan and tilt gets an "aim" slot although no channel need carry it,
    // starting at its default or at 0.
    if (pan && tilt) {
      auto d = defaults.find(AttrKeyView{f.id, "aim"});
      float home = d != defaults.end() ? static_cast<float>(d->second) : 0.0f;
      std::int32_t aim = add_slot(r, f.id, "aim", SlotKind::Real, kSlotHasFlags, home);
      // Needed when the patch itself has an "aim" channel: add_slot then returned the existing
      // slot and left its flags and seed alone.
      r.flags[aim] = kSlotHasFlags;
      r.seed[aim] = home;
    }
  }
  if (r.kinds.size() != defaults.size()) {
    // The maps were changed by other means: they decide.
    for (const auto& [key, def] : defaults) {
      std::int32_t slot = find_slot(r, key.fixture, key.attr);
      if (slot < 0) slot = add_slot(r, key.fixture, key.attr, SlotKind::Real, 0, 0.0f);
      auto it = channel_flags.find(key);
      std::uint8_t f = 0;
      // A key without channel flags ends with 0, lacking even kSlotHasFlags, which tells it from a
      // key whose flags are all off.
      if (it != channel_flags.end()) {
        f = kSlotHasFlags;
        if (it->second.intensity) f |= kSlotIntensity;
        if (it->second.fade) f |= kSlotFade;
      }
      r.flags[slot] = f;
      r.seed[slot] = static_cast<float>(def);
    }
  }
  // Taken before any conditional slot is added, so "slot < real_count" is the whole test for a
  // real slot.
  r.real_count = static_cast<std::int32_t>(r.kinds.size());
  // Aiming may insert pan and tilt where the patch lacks them.
  for (const auto& [key, def] : defaults) {
    if (key.attr != "aim") continue;
    for (const char* a : {"pan", "tilt"})
      if (find_slot(r, key.fixture, a) < 0) add_slot(r, key.fixture, a, SlotKind::Conditional, 0, 0.0f);
  }
  r.conditional_end = static_cast<std::int32_t>(r.kinds.size());

  // With repeated fixture ids the first in the patch wins, because emplace leaves an existing
  // entry alone.
  r.first_fixture.clear();
  r.first_fixture.reserve(fixtures.size());
  for (std::size_t i = 0; i < fixtures.size(); ++i)
    r.first_fixture.emplace(fixtures[i].id, static_cast<std::uint32_t>(i));

  // Aimable fixtures, once per id, in patch order.
  r.aims.clear();
  r.aim_of.clear();
  r.initial_aims.clear();
  for (const FixtureOut& f : fixtures) {
    if (r.aim_of.count(f.id)) continue;
    std::int32_t aim = find_slot(r, f.id, "aim");
    // Aiming needs a real aim slot and a calibrated setup. Without them the fixture is left out of
    // aim_of, and values for its "aim" resolve with no aim index.
    if (aim < 0 || r.kinds[aim] != SlotKind::Real) continue;
    auto setup = aims.find(f.id);
    if (setup == aims.end() || !setup->second.calibrated) continue;
    AimInfo info;
    info.fixture = f.id;
    info.aim = aim;
    info.pan = find_slot(r, f.id, "pan");
    info.tilt = find_slot(r, f.id, "tilt");
    info.setup = setup->second;
    // The size is read before the push below, so it is the index the new entry will get.
    r.aim_of.emplace(f.id, static_cast<std::int32_t>(r.aims.size()));
    r.initial_aims.push_back(static_cast<std::int32_t>(r.aims.size()));
    r.aims.push_back(info);
  }

  // Channel writes, in patch order so later channels overwrite earlier ones.
  // Real slots are in every frame's map; others may be absent, so each of
  // their writes stands alone.
  r.runs.clear();
  for (const FixtureOut& f : fixtures) {
    // Universes and addresses count from 1. Universe 0 wraps to a huge unsigned number and is
    // dropped by the range check along with those that are too high.
    std::uint32_t u = f.universe - 1u;
    if (u >= kUniverseCount || f.address == 0) continue;
    for (std::size_t k = 0; k < f.channels.size(); ++k) {
      const ChannelOut& c = f.channels[k];
      // Address 10 with channel index 2 lands on zero-based slot 11. The sum is made in 64 bits,
      // so it cannot wrap.
      std::uint64_t slot = static_cast<std::uint64_t>(f.address) + k - 1;
      // All later channels of the fixture lie further on still, so the rest is cut off at the end
      // of the universe.
      if (slot >= kUniverseSize) break;
      if (c.attr.empty()) continue;
      const auto dst = static_cast<std::uint32_t>(u * kUniverseSize + slot);
      const std::int32_t from = find_slot(r, f.id, c.attr);
      const bool checked = from < 0 || from >= r.real_count;
      if (!checked && !r.runs.empty()) {
        ChannelRun& last = r.runs.back();
        // A channel joins the last run only if both its destination and its slot follow on and its
        // kind matches: slots 4, 5, 6 going to 20, 21, 22 make one run of three. Only the last run
        // is tried, which keeps the writes in patch order. An unnamed channel leaves a gap in the
        // destinations and so ends the run.
        if (!last.checked && last.intensity == c.intensity && last.fine == c.fine && last.dst + last.count == dst &&
            last.slot + static_cast<std::int32_t>(last.count) == from) {
          ++last.count;
          continue;
        }
      }
      r.runs.push_back(ChannelRun{dst, from, 1, c.intensity, c.fine, checked, static_cast<float>(c.default_value)});
    }
  }

  // Movement windows.
  build_windows(r, aims);

  // A separate copy that frames can share and keep after the tables are replaced. Ghost slots come
  // later, at install, and are not in it.
  auto keys = std::make_shared<SlotKeys>();
  keys->names = r.names;
  keys->name_ids = r.name_ids;
  keys->index = r.slot_index;
  keys->fixture = r.slot_fixture;
  keys->name = r.slot_name;
  r.keys = std::move(keys);
}

// Lets cues be resolved against a layout that is not installed yet; install_patch_layout can then
// be told they are done.
void resolve_cues_for_layout(const PatchLayout& layout, const std::vector<FixtureOut>& fixtures,
                             const std::vector<CueOut>& cues, std::vector<ResolvedCue>& resolved) {
  resolve_cues_in(layout.tables, fixtures, cues, resolved);
}

namespace {

// Engine attribute ids for the layout's names not yet mapped.
void sync_attr_ids(Engine& engine) {
  RenderState& r = engine.render;
  // Fewer names than were mapped means a different layout, so both maps start over. Otherwise only
  // names added since the last call are mapped, which makes repeated calls cheap.
  if (r.attr_of_name.size() > r.names.size()) r.attr_of_name.clear();
  if (r.attr_of_name.empty()) r.name_of_attr.clear();
  for (std::size_t name = r.attr_of_name.size(); name < r.names.size(); ++name) {
    const AttrId id = engine.attr_names.intern(r.names[name]);
    r.attr_of_name.push_back(id);
    // Ids come from the engine's own name table and may be sparse here; the gaps hold -1, which
    // slot_of_key reads as no slot.
    if (r.name_of_attr.size() <= id) r.name_of_attr.resize(id + 1, -1);
    r.name_of_attr[id] = static_cast<std::int32_t>(name);
  }
}

}  // namespace

// Swaps the tables in first, then adds ghost slots, sizes the buffers and finally matches
// executors and programmer to the new slots. Each step needs the one before. Pass cues_resolved as
// true only if every executor's cues were resolved against this very layout.
void install_patch_layout(Engine& engine, PatchLayout& layout, bool cues_resolved) {
  RenderState& r = engine.render;
  RenderState& t = layout.tables;
  // The last frame stays readable (rendered_frame) until the next frame
  // renders: its buffers are kept whole before the new tables replace them.
  if (!r.previous && r.rendered_generation == r.generation && r.keys) {
    // Reached only if the buffers were rendered under the present generation. A second install
    // before the next frame therefore keeps the frame saved by the first one.
    auto last = std::make_shared<RenderedFrame>();
    last->keys = r.keys;
    last->values = std::move(r.values);
    last->present = std::move(r.present);
    r.previous = std::move(last);
  }
  // Raised after the check above, which compares against the old number.
  ++r.generation;
  ++r.points_version;
  // Swapped, not copied: the old tables leave with the layout record, to be
  // freed once the engine lock is released.
  r.name_ids.swap(t.name_ids);
  r.names.swap(t.names);
  r.name_cache = t.name_cache;
  std::swap(r.slot_index, t.slot_index);
  r.slot_fixture.swap(t.slot_fixture);
  r.slot_name.swap(t.slot_name);
  r.kinds.swap(t.kinds);
  r.flags.swap(t.flags);
  r.seed.swap(t.seed);
  r.real_count = t.real_count;
  r.conditional_end = t.conditional_end;
  r.first_fixture.swap(t.first_fixture);
  r.aims.swap(t.aims);
  r.aim_of.swap(t.aim_of);
  r.initial_aims.swap(t.initial_aims);
  r.runs.swap(t.runs);
  r.windows.swap(t.windows);
  // From here t.keys holds the old keys and r.keys the new ones. get_output compares key pointers,
  // not contents, to decide whether it can answer with a delta, so equal keys must also be the
  // same object.
  r.keys.swap(t.keys);
  // A show edit that leaves the patch as it was (a name, a position, a
  // scene) keeps the map's keys: the kept frame and the page's copy of it
  // stay valid, so the live output need not be sent again whole.
  if (t.keys && r.keys && t.keys->names == r.keys->names && t.keys->fixture == r.keys->fixture &&
      t.keys->name == r.keys->name)
    r.keys = t.keys;
  r.attr_of_name.clear();  // the new names are mapped below
  r.name_of_attr.clear();

  sync_attr_ids(engine);

  // Fade-outs of keys that left the patch still count for their layer's
  // level. They come from the live executors, so they join here; a key they
  // add may also be met by a cue, an effect or a movement window.
  bool ghosts = false;
  for (const auto& ex : engine.executors)
    for (const KeyLevel& f : ex.fade_outs)
      if (slot_of_key(engine, f.fixture, f.attr) < 0) {
        add_slot(r, f.fixture, engine.attr_names.names[f.attr], SlotKind::Ghost, 0, 0.0f);
        // Done after each added slot so that a new name's id leads to it at once, both for the
        // next fade-out checked and for refresh_executor_cache below.
        sync_attr_ids(engine);
        ghosts = true;
      }
  if (ghosts) {
    build_windows(r, engine.aims);
    // Cues resolved beforehand could not know the ghost slots and may hold kNoSlot for those keys.
    cues_resolved = false;
  }

  // Counted after the ghosts, so every buffer below covers them too.
  const std::size_t n = r.kinds.size();
  r.base_present.assign(n, 0);
  // Only real slots start a frame as present; conditional and ghost slots start absent.
  std::fill(r.base_present.begin(), r.base_present.begin() + r.real_count, 1u);
  r.values.assign(n, 0.0f);
  r.present.assign(n, 0);
  r.layer_priority.assign(n, RenderState::LayerMark{});
  // Counters go back to 0 together with their stamp arrays; resetting one without the other could
  // make old stamps look current.
  r.frame_mark = 0;
  r.shown.assign(n, 0.0f);
  r.shown_marks.assign(n, 0);
  r.start_marks.assign(n, 0);
  r.out_marks.assign(n, 0);
  r.transition_mark = 0;
  r.meter.assign(n, 0.0f);
  r.meter_marks.assign(n, 0);
  r.meter_mark = 0;
  r.meter_touched.clear();
  r.meter_touched.reserve(n);
  r.aim_list.clear();
  r.aim_list.reserve(engine.fixtures.size());

  // Runs after the mark arrays are sized, as the refresh stamps slots in them.
  for (auto& ex : engine.executors) {
    if (cues_resolved)
      ex.cache.generation = 0;
    else
      resolve_executor_cues(engine, ex);
    refresh_executor_cache(engine, ex);
  }
  rebuild_programmer_mirror(engine);
  // Slot numbers have changed, so effects and pulses are flagged just as when set_effects or
  // pulse_attr alters them.
  r.programmer_effects_dirty = true;
  r.pulses_dirty = true;
}

// Builds and installs in one call, leaving the cues to be resolved during the install. The
// replaced tables are freed when this returns.
void rebuild_render_layout(Engine& engine) {
  PatchLayout layout;
  build_patch_layout(layout, engine.fixtures, engine.channel_flags, engine.defaults, engine.aims);
  install_patch_layout(engine, layout, false);
}

}  // namespace brivane
