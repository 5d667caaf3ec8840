#include "engine/programmer.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

// Two digits of each number below 100, for writing values two at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// A value's digits as std::to_chars writes them, without a branch: all
// five made with their leading zeros, the zeros shifted out, eight bytes
// stored (the writer's room has that much to spare) and the pointer moved
// by the digits' count.
static_assert(std::endian::native == std::endian::little);
inline char* write_u16(char* out, unsigned v) {
  const auto pair = [](unsigned two) {
    std::uint16_t p;
    std::memcpy(&p, kDigitPairs.data() + 2 * two, 2);
    return std::uint64_t{p};
  };
  const unsigned low = v % 10000;
  std::uint64_t digits = (std::uint64_t{'0'} + v / 10000) | pair(low / 100) << 8 | pair(low % 100) << 24;
  const unsigned count = 1u + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000);
  digits >>= 8 * (5 - count);
  std::memcpy(out, &digits, 8);
  return out + count;
}
constexpr std::size_t kStoreSpare = 8;

// An answer written in place into room made once for its longest form, then
// cut to what was written: the whole map is hundreds of kilobytes, asked
// many times a second. Its loops write through a pointer of their own: one
// kept in the writer would be stored and read back around every character.
class OutputWriter {
 public:
  explicit OutputWriter(std::size_t room) : text_(room + kStoreSpare, '\0'), out_(text_.data()) {}
  void raw(std::string_view s) { out_ = std::copy(s.begin(), s.end(), out_); }
  void raw(char c) { *out_++ = c; }
  // The slots `pick` takes, each written by `write` (from the cursor, to
  // where it ends) and followed by a comma, the last comma left out.
  template <class Pick, class Write>
  void items(std::size_t n, Pick pick, Write write) {
    char* o = out_;
    char* const begin = o;
    for (std::size_t s = 0; s < n; ++s) {
      if (!pick(s)) continue;
      o = write(o, s);
      *o++ = ',';
    }
    out_ = o == begin ? o : o - 1;
  }
  std::string take() {
    text_.resize(static_cast<std::size_t>(out_ - text_.data()));
    return std::move(text_);
  }

 private:
  std::string text_;
  char* out_;
};

// A slot's key text: quoted, with its colon or without.
inline char* write_key(char* o, const SlotKeys::Texts& texts, std::size_t s, bool colon) {
  const std::size_t begin = s ? texts.ends[s - 1] : 0;
  const std::size_t end = texts.ends[s] - (colon ? 0 : 1);
  std::memcpy(o, texts.text.data() + begin, end - begin);
  return o + (end - begin);
}

// The entries of the slots `pick` takes: key, colon, value.
template <class Pick>
void entries(OutputWriter& out, const LastFrame& frame, const SlotKeys::Texts& texts, Pick pick) {
  const std::uint16_t* const values = frame.values.data();
  out.items(frame.present.size(), pick,
            [&](char* o, std::size_t s) { return write_u16(write_key(o, texts, s, true), values[s]); });
}

constexpr std::size_t kValueRoom = 6;  // five digits and a comma

// The whole map between `head` and `tail`.
std::string whole_map(const std::shared_ptr<const LastFrame>& frame, std::string_view head = {},
                      std::string_view tail = {}) {
  if (!frame || !frame->keys || frame->keys->fixture.empty())
    return std::string(head) + "{}" + std::string(tail);
  const SlotKeys::Texts& texts = frame->keys->texts();
  const std::size_t n = frame->present.size();
  OutputWriter out(head.size() + 2 + texts.text.size() + n * kValueRoom + tail.size());
  out.raw(head);
  out.raw('{');
  const std::uint32_t* const present = frame->present.data();
  entries(out, *frame, texts, [&](std::size_t s) { return present[s] != 0; });
  out.raw('}');
  out.raw(tail);
  return out.take();
}

// How a frame differs from an earlier one of its layout, counted in one pass
// so that the shortest answer is chosen before any is written.
struct FrameChange {
  std::size_t present = 0, changed = 0, added = 0, gone = 0;
  std::size_t changed_text = 0, gone_text = 0;  // of their key texts

  bool same_keys() const { return added == 0 && gone == 0; }
  // A delta saying as much as the map, or more, is never sent.
  bool delta_worth_it() const { return changed + gone < present; }
  std::size_t delta_room() const { return changed_text + changed * kValueRoom + gone_text + gone; }
  std::size_t list_room() const { return present * kValueRoom; }
  // The values alone once they take at most half the delta's text: the page
  // reads every value of a list but only the entries of a delta.
  bool list_worth_it() const { return same_keys() && (!delta_worth_it() || 2 * list_room() <= delta_room()); }
};

FrameChange compare(const LastFrame& base, const LastFrame& frame, const SlotKeys::Texts& texts) {
  FrameChange c;
  const std::size_t n = frame.present.size();
  // The same keys (an absent slot's value is 0 in both) and nearly every
  // value moved, as while the whole rig fades: the list, without looking at
  // any key text.
  if (n > 0 && std::memcmp(base.present.data(), frame.present.data(), n * sizeof(std::uint32_t)) == 0) {
    for (std::size_t s = 0; s < n; ++s) {
      c.present += frame.present[s] != 0;
      c.changed += (frame.present[s] != 0) & (base.values[s] != frame.values[s]);
    }
    if (!c.delta_worth_it()) return c;
    c = FrameChange{};
  }
  std::size_t begin = 0;
  for (std::size_t s = 0; s < n; begin = texts.ends[s++]) {
    const bool now = frame.present[s] != 0, was = base.present[s] != 0;
    c.present += now;
    if (now && (!was || base.values[s] != frame.values[s])) {
      ++c.changed;
      c.added += !was;
      c.changed_text += texts.ends[s] - begin;
    } else if (was && !now) {
      ++c.gone;
      c.gone_text += texts.ends[s] - begin;
    }
  }
  return c;
}

// What changed from `base` to `frame`, both of one layout: the members
// "changed" and "gone".
std::string delta(const LastFrame& base, const LastFrame& frame, const FrameChange& c, std::string_view head) {
  const std::size_t n = frame.present.size();
  const SlotKeys::Texts& texts = frame.keys->texts();
  OutputWriter out(head.size() + 32 + c.delta_room());
  out.raw(head);
  out.raw(",\"changed\":{");
  const std::uint32_t *const now = frame.present.data(), *const was = base.present.data();
  const std::uint16_t *const values = frame.values.data(), *const before = base.values.data();
  entries(out, frame, texts, [&](std::size_t s) { return now[s] && !(was[s] && before[s] == values[s]); });
  out.raw("},\"gone\":[");
  out.items(n, [&](std::size_t s) { return was[s] && !now[s]; },
            [&](char* o, std::size_t s) { return write_key(o, texts, s, false); });
  out.raw("]}");
  return out.take();
}

// The values alone, in the order of the keys of the map (a frame of the same
// keys as the one the page holds): the member "list".
std::string value_list(const LastFrame& frame, const FrameChange& c, std::string_view head) {
  OutputWriter out(head.size() + 16 + c.list_room());
  out.raw(head);
  out.raw(",\"list\":[");
  const std::uint32_t* const present = frame.present.data();
  const std::uint16_t* const values = frame.values.data();
  out.items(frame.present.size(), [&](std::size_t s) { return present[s] != 0; },
            [&](char* o, std::size_t s) { return write_u16(o, values[s]); });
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
  if (base && frame && frame->keys && base->keys == frame->keys && base->present.size() == frame->present.size()) {
    // A delta entry costs its key text, a list entry its value alone.
    const FrameChange c = compare(*base, *frame, frame->keys->texts());
    if (c.list_worth_it()) return value_list(*frame, c, head);
    if (c.delta_worth_it()) return delta(*base, *frame, c, head);
  }
  return whole_map(frame, head + ",\"values\":", "}");
}

}  // namespace brivane
