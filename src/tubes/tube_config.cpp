/*
 * Works out where each tube's LEDs land in the universes and at which coordinates, and reads,
 * checks and saves the settings behind that. An LED takes three channels, and a tube runs on into
 * the next universe when one is full. The table generator relies on lay_span following the same
 * placement rule as layout_tube_leds; if they differed, generated tubes would overlap or leave
 * gaps. Loading parses, then checks, and falls back to the defaults as a whole when either step
 * fails.
 */
#include "tubes/tube_config.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/atomic_file.hpp"
#include "engine/engine.hpp"

namespace brivane {

namespace {

// Channels used per universe, a multiple of 3 so that no LED is split across two universes: 170
// LEDs give 510. The clamp keeps it at 3 or more, which the divisions in lay_span rely on.
std::uint32_t capacity_of(std::uint32_t px_per_universe) {
  return 3 * std::clamp<std::uint32_t>(px_per_universe, 1, kMaxPxPerUniverse);
}

// Where the first and the last of `count` LEDs land, exactly as
// layout_tube_leds places them, without building the list (the generator
// accepts any LED count).
struct LedSpan {
  LedSlot first;
  LedSlot last;
};

// The closed form of the loop in layout_tube_leds. From universe 0, address 1, at 170 LEDs per
// universe, 200 LEDs give in_first = 170, k = 199 and rest = 29: the last LED is at universe 1,
// offset 87. A count of 0 is laid as 1, so the generator tests for empty tubes first.
LedSpan lay_span(std::uint32_t universe, std::uint32_t address, std::uint64_t count,
                 std::uint32_t px_per_universe) {
  const std::uint64_t cap = capacity_of(px_per_universe);
  const std::uint64_t per_universe = cap / 3;
  // Addresses count from 1 and offsets from 0; address 0 is read as 1, as subtracting from it
  // would wrap round.
  std::uint64_t offset = (address == 0 ? 1u : address) - 1u;
  std::uint32_t u = universe;
  // An LED needs its three channels in one universe: with cap 510, address 508 still fits (offset
  // 507), while 509 moves to the next universe.
  if (offset + 3 > cap) {
    ++u;
    offset = 0;
  }
  LedSpan span{{u, static_cast<std::uint32_t>(offset)}, {}};
  const std::uint64_t in_first = (cap - offset) / 3;  // at least 1
  const std::uint64_t k = count == 0 ? 0 : count - 1;
  if (k < in_first) {
    span.last = {u, static_cast<std::uint32_t>(offset + 3 * k)};
  } else {
    const std::uint64_t rest = k - in_first;
    span.last = {static_cast<std::uint32_t>(u + 1u + static_cast<std::uint32_t>(rest / per_universe)),
                 static_cast<std::uint32_t>(3 * (rest % per_universe))};
  }
  return span;
}

std::string in_quotes(std::string_view name) { return "« " + std::string(name) + " »"; }

struct SlotHash {
  std::size_t operator()(const LedSlot& s) const noexcept {
    return (static_cast<std::size_t>(s.universe) << 16) ^ s.offset;
  }
};

}  // namespace

std::vector<LedSlot> layout_tube_leds(std::uint32_t universe, std::uint32_t address,
                                      std::uint32_t count, std::uint32_t px_per_universe) {
  const std::uint64_t cap = capacity_of(px_per_universe);
  std::uint64_t offset = (address == 0 ? 1u : address) - 1u;
  std::uint32_t u = universe;
  std::vector<LedSlot> slots;
  slots.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (offset + 3 > cap) {
      ++u;
      offset = 0;
    }
    slots.push_back({u, static_cast<std::uint32_t>(offset)});
    offset += 3;
  }
  return slots;
}

std::vector<std::vector<LedSlot>> layout_all_tubes(const TubesConfig& settings) {
  std::vector<std::vector<LedSlot>> all;
  all.reserve(settings.tubes.size());
  for (const Tube& t : settings.tubes)
    all.push_back(layout_tube_leds(t.universe, t.address, t.led, settings.px_per_universe));
  return all;
}

// Makes the rows with universe and address 0, then walks them again to assign both, since each
// start depends on where the row before it ended. Set-apart tubes follow the matrix ones in the
// same run.
std::vector<Tube> generate_tube_table(const Generator& g, std::uint32_t px_per_universe) {
  std::vector<Tube> rows;
  rows.reserve(static_cast<std::size_t>(g.count) + g.extra_count);
  for (std::uint32_t i = 0; i < g.count; ++i) {
    const std::uint32_t n = g.order == GeneratorOrder::LeftToRight ? i + 1 : g.count - i;
    TubeDir dir = g.dir == GeneratorDir::Down ? TubeDir::Down : TubeDir::Up;
    // Alternates by row, not by position: the first tube addressed goes up whichever side it is
    // on.
    if (g.dir == GeneratorDir::Serpentine) dir = i % 2 == 0 ? TubeDir::Up : TubeDir::Down;
    rows.push_back({"Tube " + std::to_string(n), TubeZone::Matrix, n, g.led, dir, 0, 0});
  }
  for (std::uint64_t j = 1; j <= g.extra_count; ++j)
    rows.push_back({"À part " + std::to_string(j), TubeZone::Apart, static_cast<std::uint32_t>(j),
                    g.extra_led, g.extra_dir, 0, 0});

  std::uint32_t u = g.universe;
  std::uint32_t a = std::clamp<std::uint32_t>(g.address, 1, 512);
  for (Tube& row : rows) {
    if (g.addressing == Addressing::Continuous) {
      if (row.led == 0) {
        row.universe = u;
        row.address = a;
        continue;
      }
      const LedSpan span = lay_span(u, a, row.led, px_per_universe);
      // Taken from the span, not from u and a: after 170 LEDs from address 1, a is 511, where no
      // LED fits, and the row must show universe u + 1, address 1.
      row.universe = span.first.universe;
      row.address = span.first.offset + 1;
      u = span.last.universe;
      a = span.last.offset + 4;
    } else {
      row.universe = u;
      row.address = a;
      // Each row starts at the same address in a fresh universe. At 170 per universe, a 200-LED
      // tube from universe 0, address 1, ends in universe 1, so the next starts in 2; an empty
      // tube still takes one universe.
      u = row.led == 0 ? u + 1 : lay_span(u, a, row.led, px_per_universe).last.universe + 1;
    }
  }
  return rows;
}

// Each zone is scaled by its own highest position, so a gap in the numbering keeps its empty
// place. A tube with no LEDs still gets one point, at its middle.
std::vector<std::vector<LedPoint>> tube_led_coordinates(const std::vector<Tube>& tubes) {
  std::uint32_t max_matrix = 1;
  std::uint32_t max_apart = 1;
  for (const Tube& t : tubes) {
    if (t.zone == TubeZone::Matrix)
      max_matrix = std::max(max_matrix, t.pos);
    else
      max_apart = std::max(max_apart, t.pos);
  }
  const float m = static_cast<float>(max_matrix);
  const float a = static_cast<float>(max_apart);
  std::vector<std::vector<LedPoint>> all;
  all.reserve(tubes.size());
  for (const Tube& tube : tubes) {
    const std::uint32_t n = std::max<std::uint32_t>(tube.led, 1);
    const float nf = static_cast<float>(n);
    const float pos = static_cast<float>(tube.pos);
    const std::uint64_t column = tube.pos == 0 ? 0 : tube.pos - 1;
    std::vector<LedPoint> points;
    points.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      const float t = (static_cast<float>(k) + 0.5f) / nf;
      LedPoint p{column, k, 0.0f, 0.0f};
      if (tube.zone == TubeZone::Matrix) {
        p.x = (pos - 0.5f) / m;
        p.y = tube.dir == TubeDir::Up ? t : 1.0f - t;
      } else {
        const float along = tube.dir == TubeDir::Up ? t : 1.0f - t;
        // Set-apart tubes lie end to end along x: with two of them, position 2 at along = 0.25
        // gives (0.25 + 1) / 2 = 0.625.
        p.x = (along + (pos - 1.0f)) / a;
        p.y = 0.0f;
      }
      points.push_back(p);
    }
    all.push_back(std::move(points));
  }
  return all;
}

// Stops at the first refusal; warnings do not refuse. The per-tube limits and the total are
// checked before the layout is built, which bounds the memory it takes.
std::optional<TubeCheck> check_tubes_config(const TubesConfig& s, std::string* error) {
  auto refuse = [&](std::string message) -> std::optional<TubeCheck> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(s.gamma >= 0.5f && s.gamma <= 3.0f)) return refuse("Le gamma doit être entre 0,5 et 3");
  if (!(s.brightness >= 0.0f && s.brightness <= 1.0f))
    return refuse("La luminosité doit être entre 0 et 100 %");
  if (s.px_per_universe < 1 || s.px_per_universe > kMaxPxPerUniverse)
    return refuse("Entre 1 et 170 LED par univers");
  for (const Tube& t : s.tubes) {
    if (t.led < 1 || t.led > kMaxTubeLeds)
      return refuse(in_quotes(t.name) + " : entre 1 et " + std::to_string(kMaxTubeLeds) + " LED");
    if (t.address < 1 || t.address > 512)
      return refuse(in_quotes(t.name) + " : l'adresse doit être entre 1 et 512");
    if (t.universe > 32767) return refuse(in_quotes(t.name) + " : univers trop grand");
  }
  // One node carries at most the program's 64 universes: more LEDs than they
  // hold can never all be sent, and every frame would still compute them.
  std::uint64_t total = 0;
  for (const Tube& t : s.tubes) total += t.led;
  const std::uint64_t carried = std::uint64_t{kUniverseCount} * s.px_per_universe;
  if (total > carried)
    return refuse("Trop de LED (" + std::to_string(total) + ") : " + std::to_string(kUniverseCount) +
                  " univers de " + std::to_string(s.px_per_universe) + " LED en portent au plus " +
                  std::to_string(carried));

  TubeCheck check;
  check.tubes = s.tubes.size();
  const auto layout = layout_all_tubes(s);

  // Shared channels: the first tube on a slot holds it; only the five
  // smallest (holder, other) pairs are ever reported, so no more are kept.
  std::unordered_map<LedSlot, std::size_t, SlotHash> holders;
  // Kept in order, so erasing the last pair past five drops the largest, which five smaller ones
  // already keep out of the report. Two tubes sharing many slots count once.
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  constexpr std::size_t kChannelWarnings = 5;
  for (std::size_t t = 0; t < layout.size(); ++t) {
    check.leds += s.tubes[t].led;
    for (const LedSlot& slot : layout[t]) {
      if (!check.universes) {
        check.universes = std::array<std::uint32_t, 2>{slot.universe, slot.universe};
      } else {
        auto& [lo, hi] = *check.universes;
        lo = std::min(lo, slot.universe);
        hi = std::max(hi, slot.universe);
      }
      auto [it, added] = holders.try_emplace(slot, t);
      if (!added && it->second != t) {
        pairs.emplace(it->second, t);
        if (pairs.size() > kChannelWarnings) pairs.erase(std::prev(pairs.end()));
      }
    }
  }
  for (const auto& [holder, other] : pairs)
    check.warnings.push_back(in_quotes(s.tubes[holder].name) + " et " + in_quotes(s.tubes[other].name) +
                             " utilisent les mêmes canaux");

  std::map<std::pair<TubeZone, std::uint32_t>, std::size_t> places;
  for (std::size_t t = 0; t < s.tubes.size(); ++t) {
    const Tube& tube = s.tubes[t];
    auto [it, added] = places.try_emplace({tube.zone, tube.pos}, t);
    if (!added) {
      check.warnings.push_back(in_quotes(s.tubes[it->second].name) + " et " + in_quotes(tube.name) +
                               " sont à la même place (" + std::to_string(tube.pos) + ")");
      // The latest tube becomes the one compared with, so three tubes in one place give two
      // warnings: first with second, second with third.
      it->second = t;
    }
  }
  return check;
}

Generator default_generator() { return Generator{}; }

TubesConfig default_tubes_config() {
  TubesConfig s;
  s.generator = default_generator();
  s.tubes = generate_tube_table(s.generator, 170);
  return s;
}

json::OrderedJson tubes_config_json(const TubesConfig& settings) { return json::write_value(settings); }
json::OrderedJson tube_check_json(const TubeCheck& check) { return json::write_value(check); }
json::OrderedJson tube_list_json(const std::vector<Tube>& tubes) { return json::write_value(tubes); }

json::OrderedJson tube_test_json(const TubeTest& test) {
  json::OrderedJson o = json::OrderedJson::object();
  o["type"] = std::string(json::word_of(test.kind));
  if (test.kind == TubeTestKind::Identify) o["tube"] = test.tube;
  if (test.kind == TubeTestKind::Color) o["rgb"] = json::write_value(test.rgb);
  return o;
}

namespace {

// The values each test carries after its type word.
struct IdentifyValues {
  std::uint64_t tube = 0;
};
struct ColorValues {
  std::array<std::uint8_t, 3> rgb{};
};

}  // namespace

}  // namespace brivane

namespace brivane::json {
// This and the next specialisation must stand before read_tube_test, whose json::read calls would
// otherwise instantiate the primary template.
template <>
struct RecordFields<IdentifyValues> {
  static constexpr auto fields = std::make_tuple(req("tube", &IdentifyValues::tube));
};
template <>
struct RecordFields<ColorValues> {
  static constexpr auto fields = std::make_tuple(req("rgb", &ColorValues::rgb));
};
}  // namespace brivane::json

namespace brivane {

// The type word, from an object's "type" or an array's first element, decides which values are
// read next. out is written only on success, so a failed read leaves it as it was.
bool read_tube_test(const json::Json& j, TubeTest& out, json::ReadError& err) {
  const json::Json* word = nullptr;
  if (j.is_object()) {
    auto it = j.find("type");
    if (it == j.end()) return json::detail::fail(err, "champ « type » manquant");
    word = &*it;
  } else if (j.is_array()) {
    if (j.empty()) return json::detail::fail(err, "trop peu de valeurs (« type » manquant)");
    word = &j[0];
  } else {
    return json::detail::fail(err, "objet ou tableau attendu");
  }
  TubeTestKind kind{};
  if (!json::read_value(*word, kind, err)) {
    err.prefix("type");
    return false;
  }
  // The array form's values after the word, read like a record's array.
  json::Json rest;
  // values may point at rest, which is therefore declared outside the branch. An array [word, 3]
  // leaves [3]; an object is read whole.
  const json::Json* values = &j;
  if (j.is_array()) {
    rest = json::Json(j.begin() + 1, j.end());
    values = &rest;
  }
  TubeTest test;
  test.kind = kind;
  switch (kind) {
    case TubeTestKind::Identify: {
      auto v = json::read<IdentifyValues>(*values, err);
      if (!v) return false;
      test.tube = v->tube;
      break;
    }
    case TubeTestKind::Color: {
      auto v = json::read<ColorValues>(*values, err);
      if (!v) return false;
      test.rgb = v->rgb;
      break;
    }
    case TubeTestKind::Chase:
    case TubeTestKind::Gradient:
      if (values->is_array() && !values->empty())
        return json::detail::fail(err, "trop de valeurs (1 au plus)");
      break;
  }
  out = test;
  return true;
}

std::optional<TubesConfig> parse_tubes_config(std::string_view text) {
  if (!json::is_valid_utf8(text)) return std::nullopt;
  const auto start = text.find_first_not_of(" \t\n\r");
  if (start == std::string_view::npos || (text[start] != '{' && text[start] != '[')) return std::nullopt;
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  json::ReadError err;
  return json::read<TubesConfig>(*value, err);
}

// One bad value costs the whole file: a gamma of 4 brings back the default tubes as well. The file
// on disk is left as it was.
TubesConfig load_tubes_config(const std::optional<std::filesystem::path>& path) {
  if (!path) return default_tubes_config();
  std::string why;
  auto text = read_regular_file(*path, &why);
  if (!text) return default_tubes_config();
  auto settings = parse_tubes_config(*text);
  if (!settings || !check_tubes_config(*settings, nullptr)) return default_tubes_config();
  return std::move(*settings);
}

// Does not check the settings: what check_tubes_config refuses would be written, then passed over
// for the defaults at the next load.
std::optional<std::string> save_tubes_config(const std::filesystem::path& path,
                                             const TubesConfig& settings) {
  if (auto err = write_file_atomically(path, json::dump_pretty(tubes_config_json(settings))))
    return err->system_text;
  return std::nullopt;
}

}  // namespace brivane
