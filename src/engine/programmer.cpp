#include "engine/programmer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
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
      if (auto o = output_value(engine, key.fixture, key.attr))
        from = *o;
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
  // Under the lock only the frame's values are copied (or the kept frame of
  // an earlier layout shared); the text is written after it.
  std::shared_ptr<const LastFrame> frame;
  {
    std::lock_guard lock(shared.mutex);
    const Engine& e = shared.engine;
    if (e.render.previous) {
      frame = e.render.previous;
    } else if (FrameView view = rendered_frame(e); view.keys) {
      auto copy = std::make_shared<LastFrame>();
      copy->keys = e.render.keys;
      copy->values.assign(view.values, view.values + view.count);
      copy->present.assign(view.present, view.present + view.count);
      frame = std::move(copy);
    }
  }
  if (!frame || !frame->keys) return "{}";
  const std::size_t n = frame->keys->fixture.size();
  if (n == 0) return "{}";
  const SlotKeys::Texts& texts = frame->keys->texts();
  // Room for every key's text, a value of at most five digits and a comma each.
  std::string text(2 + texts.text.size() + n * 6, '\0');
  char* out = text.data();
  *out++ = '{';
  bool first = true;
  for (std::size_t s = 0; s < n; ++s) {
    if (!frame->present[s]) continue;
    if (!first) *out++ = ',';
    first = false;
    const std::size_t begin = s ? texts.ends[s - 1] : 0;
    const std::size_t end = texts.ends[s];
    std::memcpy(out, texts.text.data() + begin, end - begin);
    out += end - begin;
    out = std::to_chars(out, out + 5, round_to_u16(frame->values[s])).ptr;
  }
  *out++ = '}';
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace brivane
