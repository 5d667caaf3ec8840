#include "engine/show_install.hpp"

#include <algorithm>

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

PreparedShow prepare_show(std::vector<FixtureOut> fixtures, const std::vector<ExecutorOut>& executors,
                          const AimSetup& aim) {
  PreparedShow p;
  // Aiming: later duplicates replace earlier ones.
  for (const auto& a : aim.fixtures) p.aims[a.id] = a;
  for (const auto& pt : aim.points) p.points[pt.id] = {pt.x, pt.y};

  p.kept.reserve(fixtures.size());
  std::size_t keys = 0;
  for (const auto& f : fixtures) {
    p.kept.push_back(f.id);
    keys += f.channels.size() + 1;  // "aim" included
  }
  std::sort(p.kept.begin(), p.kept.end());
  p.kept.erase(std::unique(p.kept.begin(), p.kept.end()), p.kept.end());
  p.channel_flags.reserve(keys);
  p.defaults.reserve(keys);

  // The first channel of a (fixture, attribute) pair gives its flags and default.
  for (const auto& f : fixtures) {
    bool has_pan = false, has_tilt = false;
    for (const auto& c : f.channels) {
      if (c.attr == "pan") has_pan = true;
      if (c.attr == "tilt") has_tilt = true;
      if (c.attr.empty()) continue;
      AttrKey key{f.id, c.attr};
      p.channel_flags.try_emplace(key, ChannelFlags{c.intensity, c.fade});
      p.defaults.try_emplace(key, c.default_value);
    }
    if (has_pan && has_tilt) {
      AttrKey key{f.id, "aim"};
      auto it = p.aims.find(f.id);
      std::uint16_t home = (it != p.aims.end() && it->second.calibrated) ? it->second.home : 0;
      p.channel_flags[key] = ChannelFlags{};
      p.defaults[key] = home;
    }
  }
  p.fixtures = std::move(fixtures);
  build_patch_layout(p.layout, p.fixtures, p.channel_flags, p.defaults, p.aims);

  // Only the first ExecutorOut of an id is ever read.
  p.all_ids.reserve(executors.size());
  for (const auto& out : executors) {
    p.all_ids.push_back(out.id);
    bool seen = std::any_of(p.executors.begin(), p.executors.end(),
                            [&](const PreparedShow::Executor& x) { return x.id == out.id; });
    if (seen) continue;
    PreparedShow::Executor x;
    x.id = out.id;
    x.priority = out.priority;
    x.cues = out.cues;
    resolve_cues_for_layout(p.layout, p.fixtures, x.cues, x.resolved);
    p.executors.push_back(std::move(x));
  }
  return p;
}

void install_show(Engine& engine, PreparedShow& p) {
  engine.aims.swap(p.aims);
  engine.points.swap(p.points);

  // Programmer values, fades and pulses of fixtures that left the patch go.
  auto gone = [&kept = p.kept](std::uint32_t id) { return !std::binary_search(kept.begin(), kept.end(), id); };
  std::erase_if(engine.values, [&](const auto& kv) { return gone(kv.first.fixture); });
  std::erase_if(engine.fades, [&](const auto& kv) { return gone(kv.first.fixture); });
  std::erase_if(engine.pulses, [&](const Pulse& pu) { return gone(pu.fixture); });

  engine.channel_flags.swap(p.channel_flags);
  engine.defaults.swap(p.defaults);
  engine.fixtures.swap(p.fixtures);

  // Executors: add missing ones (id 0 included, as the page may send it),
  // then give every executor its new cue list, keeping its playback state.
  for (std::uint8_t id : p.all_ids) {
    bool found = std::any_of(engine.executors.begin(), engine.executors.end(),
                             [&](const ExecutorState& e) { return e.id == id; });
    if (!found) {
      ExecutorState fresh;
      fresh.id = id;
      engine.executors.push_back(std::move(fresh));
    }
  }
  engine.executor_out.resize(engine.executors.size(), 0.0f);
  p.old_shown.reserve(engine.executors.size());
  for (auto& e : engine.executors) {
    auto it = std::find_if(p.executors.begin(), p.executors.end(),
                           [&](const PreparedShow::Executor& o) { return o.id == e.id; });
    // The fade data of the current cue survives when the re-sent cue has the same keys.
    std::optional<CueOut> shown;
    if (e.current && *e.current < e.cues.size() && e.cache.has_from.size() == e.cues[*e.current].values.size())
      shown = std::move(e.cues[*e.current]);
    if (it == p.executors.end()) {
      e.cues.clear();
      e.resolved.clear();
      e.priority = 0;
    } else if (!it->taken) {
      // The old lists go to the prepared show, to be freed after the lock.
      e.cues.swap(it->cues);
      e.resolved.swap(it->resolved);
      e.priority = it->priority;
      it->taken = true;
    } else {
      // A second executor with this id: the first one holds the new lists.
      const ExecutorState* first = nullptr;
      for (const auto& other : engine.executors)
        if (&other != &e && other.id == e.id) {
          first = &other;
          break;
        }
      e.cues = first->cues;
      e.resolved = first->resolved;
      e.priority = it->priority;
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
    p.old_shown.push_back(std::move(shown));
  }

  // The new patch and cue lists for the frame.
  install_patch_layout(engine, p.layout, true);
}

void apply_show_to_engine(Engine& engine, std::vector<FixtureOut> fixtures,
                          const std::vector<ExecutorOut>& executors, const AimSetup& aim) {
  PreparedShow prepared = prepare_show(std::move(fixtures), executors, aim);
  install_show(engine, prepared);
}

}  // namespace brivane
