#include "engine/programmer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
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

namespace {

// A delta's entries as text: each slot's key text, then its value.
class OutputWriter {
 public:
  explicit OutputWriter(const SlotKeys& keys) : texts_(keys.texts()) {}
  void raw(std::string_view s) { text_ += s; }
  void entry(std::size_t s, float value, bool first) {
    if (!first) text_ += ',';
    text_.append(texts_.text, begin(s), texts_.ends[s] - begin(s));  // with its colon
    char digits[8];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, round_to_u16(value)).ptr);
  }
  void name(std::size_t s, bool first) {
    if (!first) text_ += ',';
    text_.append(texts_.text, begin(s), texts_.ends[s] - 1 - begin(s));
  }
  std::string take() { return std::move(text_); }

 private:
  std::size_t begin(std::size_t s) const { return s ? texts_.ends[s - 1] : 0; }
  const SlotKeys::Texts& texts_;
  std::string text_;
};

// The whole map between `head` and `tail`, written in place into room for
// every key's text, a value of at most five digits and a comma each: it is
// hundreds of kilobytes, asked many times a second.
std::string whole_map(const std::shared_ptr<const LastFrame>& frame, std::string_view head = {},
                      std::string_view tail = {}) {
  if (!frame || !frame->keys || frame->keys->fixture.empty())
    return std::string(head) + "{}" + std::string(tail);
  const SlotKeys::Texts& texts = frame->keys->texts();
  const std::size_t n = frame->present.size();
  std::string text(head.size() + 2 + texts.text.size() + n * 6 + tail.size(), '\0');
  char* out = std::copy(head.begin(), head.end(), text.data());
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
  out = std::copy(tail.begin(), tail.end(), out);
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

// What changed from `base` to `frame`, both of one layout, as the members
// "changed" and "gone"; nothing when that says as much as the whole map.
std::optional<std::string> delta(const LastFrame& base, const LastFrame& frame, const std::string& head) {
  OutputWriter out(*frame.keys);
  out.raw(head);
  out.raw(",\"changed\":{");
  std::size_t changed = 0, present = 0;
  const std::size_t n = frame.present.size();
  for (std::size_t s = 0; s < n; ++s) {
    if (!frame.present[s]) continue;
    ++present;
    if (base.present[s] && round_to_u16(base.values[s]) == round_to_u16(frame.values[s])) continue;
    out.entry(s, frame.values[s], changed++ == 0);
  }
  out.raw("},\"gone\":[");
  std::size_t gone = 0;
  for (std::size_t s = 0; s < n; ++s)
    if (base.present[s] && !frame.present[s]) out.name(s, gone++ == 0);
  if (changed + gone >= present) return std::nullopt;
  out.raw("]}");
  return out.take();
}

}  // namespace

std::string get_output(SharedEngine& shared, std::optional<std::uint64_t> since) {
  // Under the lock the kept frame is only shared; the text is written after it.
  std::shared_ptr<const LastFrame> frame, base;
  std::uint64_t version = 0;
  {
    std::lock_guard lock(shared.mutex);
    Engine& e = shared.engine;
    frame = e.output_frame;
    version = e.output_version;
    if (since && *since != version) {
      bool kept = false;
      for (const Engine::Answered& a : e.answered) {
        if (a.frame && a.version == *since) base = a.frame;
        kept = kept || (a.frame && a.version == version);
      }
      if (!kept && frame) {
        e.answered[e.next_answered] = {version, frame};
        e.next_answered = static_cast<std::uint8_t>((e.next_answered + 1) % e.answered.size());
      }
    }
  }
  if (!since) return whole_map(frame);
  std::string head = "{\"version\":" + std::to_string(version);
  if (*since == version) return head + ",\"unchanged\":true}";
  if (base && frame && base->keys == frame->keys && base->present.size() == frame->present.size())
    if (auto d = delta(*base, *frame, head)) return std::move(*d);
  return whole_map(frame, head + ",\"values\":", "}");
}

}  // namespace brivane
