#include "engine/programmer.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "engine/render.hpp"

namespace brivane {

void set_values(Engine& engine, const std::vector<ValueChange>& changes) {
  for (const ValueChange& c : changes) {
    AttrKey key{c.fixture, c.attr};
    if (!c.value) {
      engine.values.erase(key);
      engine.fades.erase(key);
      programmer_mirror_set(engine, key);
      continue;
    }
    auto flags = engine.channel_flags.find(key);
    const bool fades = flags != engine.channel_flags.end() && flags->second.fade && engine.fade > 0.0f;
    if (fades) {
      // Start from what the attribute really showed in the last frame.
      float from = 0.0f;
      if (auto o = engine.output.find(key); o != engine.output.end())
        from = o->second;
      else if (auto d = engine.defaults.find(key); d != engine.defaults.end())
        from = static_cast<float>(d->second);
      engine.fades[key] = ProgrammerFade{engine.clock, static_cast<double>(engine.fade), from};
    } else {
      engine.fades.erase(key);
    }
    engine.values[key] = *c.value;
    programmer_mirror_set(engine, key);
  }
}

void clear_values(Engine& engine, const std::optional<std::vector<std::uint32_t>>& fixtures) {
  if (!fixtures) {
    engine.values.clear();
    engine.fades.clear();
    engine.effects.clear();
  } else {
    std::unordered_set<std::uint32_t> ids(fixtures->begin(), fixtures->end());
    std::erase_if(engine.values, [&](const auto& kv) { return ids.count(kv.first.fixture) > 0; });
    std::erase_if(engine.fades, [&](const auto& kv) { return ids.count(kv.first.fixture) > 0; });
    for (EffectSpec& fx : engine.effects)
      std::erase_if(fx.fixtures, [&](std::uint32_t id) { return ids.count(id) > 0; });
    std::erase_if(engine.effects, [](const EffectSpec& fx) { return fx.fixtures.empty(); });
  }
  rebuild_programmer_mirror(engine);
  engine.render.programmer_effects_dirty = true;
}

void pulse_attr(Engine& engine, const std::vector<std::uint32_t>& fixtures, const std::string& attr,
                std::uint16_t value, std::uint64_t ms) {
  std::unordered_set<std::uint32_t> ids(fixtures.begin(), fixtures.end());
  std::erase_if(engine.pulses, [&](const Pulse& p) { return p.attr == attr && ids.count(p.fixture) > 0; });
  const double until = engine.clock + static_cast<double>(std::min<std::uint64_t>(ms, 30000)) / 1000.0;
  for (std::uint32_t id : fixtures) engine.pulses.push_back(Pulse{attr, until, id, value});
  engine.render.pulses_dirty = true;
}

void set_points(Engine& engine, const std::vector<AimPoint>& points) {
  engine.points.clear();
  for (const AimPoint& p : points) engine.points[p.id] = {p.x, p.y};
  ++engine.render.points_version;
}

void set_effects(Engine& engine, std::vector<EffectSpec> effects) {
  engine.effects = std::move(effects);
  engine.render.programmer_effects_dirty = true;
}

void set_matrix(Engine& engine, std::optional<MatrixLook> look) { engine.programmer_look = std::move(look); }

void set_masters(Engine& engine, const Masters& m) {
  engine.speed = m.speed;
  engine.size = m.size;
  engine.phase = m.phase;
  engine.fade = m.fade;
}

void set_master(Engine& engine, float value) { engine.master = std::min(1.0f, std::max(0.0f, value)); }
void set_bpm(Engine& engine, float bpm) { engine.bpm = std::min(400.0f, std::max(20.0f, bpm)); }
void set_blackout(Engine& engine, bool on) { engine.blackout = on; }
void set_frozen(Engine& engine, bool frozen) { engine.frozen = frozen; }

std::string get_output(SharedEngine& shared) {
  std::shared_ptr<const OutputKeys> keys;
  std::vector<float> values;
  {
    std::lock_guard lock(shared.mutex);
    keys = shared.engine.render.output_keys;
    values = shared.engine.render.output_values;
  }
  std::string text;
  if (!keys || keys->keys.empty()) return "{}";
  std::size_t name_bytes = 0;
  for (const auto& n : keys->names) name_bytes = std::max(name_bytes, n.size());
  text.reserve(2 + keys->keys.size() * (name_bytes + 20));
  text.push_back('{');
  char buf[16];
  for (std::size_t k = 0; k < keys->keys.size() && k < values.size(); ++k) {
    if (k) text.push_back(',');
    const auto& [fixture, name] = keys->keys[k];
    const std::string& quoted = keys->names[name];  // "attr" with its quotes
    text.push_back('"');
    auto r = std::to_chars(buf, buf + sizeof buf, fixture);
    text.append(buf, r.ptr);
    text.push_back('.');
    text.append(quoted, 1, std::string::npos);
    text.push_back(':');
    r = std::to_chars(buf, buf + sizeof buf, round_to_u16(values[k]));
    text.append(buf, r.ptr);
  }
  text.push_back('}');
  return text;
}

}  // namespace brivane
