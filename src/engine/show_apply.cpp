#include "engine/show_apply.hpp"

#include <algorithm>
#include <unordered_set>

#include "engine/render.hpp"

namespace brivane {

namespace {

bool same_keys(const CueOut& a, const CueOut& b) {
  if (a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (a.values[i].fixture != b.values[i].fixture || a.values[i].attr != b.values[i].attr) return false;
  return true;
}

}  // namespace

std::optional<std::string> check_patch(const std::vector<FixtureOut>& fixtures) {
  for (const auto& f : fixtures) {
    if (f.address == 0) continue;
    if (f.universe < 1 || f.universe > kUniverseCount || f.address > kUniverseSize)
      return "Adresse impossible pour l'appareil " + std::to_string(f.id) + " : univers " +
             std::to_string(f.universe) + ", adresse " + std::to_string(f.address);
  }
  return std::nullopt;
}

ExecutorState* find_or_add_executor(Engine& engine, std::uint8_t id) {
  if (id == 0) return nullptr;
  for (auto& e : engine.executors)
    if (e.id == id) return &e;
  ExecutorState fresh;
  fresh.id = id;
  engine.executors.push_back(std::move(fresh));
  engine.executor_out.push_back(0.0f);
  return &engine.executors.back();
}

void apply_show_to_engine(Engine& engine, std::vector<FixtureOut> fixtures,
                          const std::vector<ExecutorOut>& executors, const AimSetup& aim) {
  // Aiming: later duplicates replace earlier ones.
  engine.aims.clear();
  for (const auto& a : aim.fixtures) engine.aims[a.id] = a;
  engine.points.clear();
  for (const auto& p : aim.points) engine.points[p.id] = {p.x, p.y};

  // Programmer values, fades and pulses of fixtures that left the patch go.
  std::unordered_set<std::uint32_t> kept;
  for (const auto& f : fixtures) kept.insert(f.id);
  std::erase_if(engine.values, [&](const auto& kv) { return !kept.count(kv.first.fixture); });
  std::erase_if(engine.fades, [&](const auto& kv) { return !kept.count(kv.first.fixture); });
  std::erase_if(engine.pulses, [&](const Pulse& p) { return !kept.count(p.fixture); });

  // The first channel of a (fixture, attribute) pair gives its flags and default.
  engine.channel_flags.clear();
  engine.defaults.clear();
  for (const auto& f : fixtures) {
    bool has_pan = false, has_tilt = false;
    for (const auto& c : f.channels) {
      if (c.attr == "pan") has_pan = true;
      if (c.attr == "tilt") has_tilt = true;
      if (c.attr.empty()) continue;
      AttrKey key{f.id, c.attr};
      engine.channel_flags.try_emplace(key, ChannelFlags{c.intensity, c.fade});
      engine.defaults.try_emplace(key, c.default_value);
    }
    if (has_pan && has_tilt) {
      AttrKey key{f.id, "aim"};
      auto it = engine.aims.find(f.id);
      std::uint16_t home = (it != engine.aims.end() && it->second.calibrated) ? it->second.home : 0;
      engine.channel_flags[key] = ChannelFlags{};
      engine.defaults[key] = home;
    }
  }
  engine.fixtures = std::move(fixtures);

  // Executors: add missing ones (id 0 included, as the page may send it),
  // then give every executor its new cue list, keeping its playback state.
  for (const auto& out : executors) {
    bool found = std::any_of(engine.executors.begin(), engine.executors.end(),
                             [&](const ExecutorState& e) { return e.id == out.id; });
    if (!found) {
      ExecutorState fresh;
      fresh.id = out.id;
      engine.executors.push_back(std::move(fresh));
    }
  }
  engine.executor_out.resize(engine.executors.size(), 0.0f);
  for (auto& e : engine.executors) {
    auto it = std::find_if(executors.begin(), executors.end(),
                           [&](const ExecutorOut& o) { return o.id == e.id; });
    // The fade data of the current cue survives when the re-sent cue has the same keys.
    std::optional<CueOut> shown;
    if (e.current && *e.current < e.cues.size() && e.cache.has_from.size() == e.cues[*e.current].values.size())
      shown = std::move(e.cues[*e.current]);
    if (it != executors.end()) {
      e.cues = it->cues;
      e.priority = it->priority;
    } else {
      e.cues.clear();
      e.priority = 0;
    }
    std::uint64_t n = e.cues.size();
    if (e.current && *e.current >= n) {
      if (n == 0)
        e.current.reset();
      else
        e.current = n - 1;
    }
    if (e.next >= n) e.next = 0;
    e.cache.keep_from = shown && e.current && same_keys(*shown, e.cues[*e.current]);
  }

  // Resolve the new patch and cue lists for the frame.
  rebuild_render_layout(engine);
}

}  // namespace brivane
