// The records in which the page hands the show to the engine: the patch, the
// executors with their cues, effects and LED-matrix looks, the aim setup and
// the programmer records. Read from JSON through their field tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace brivane {

using Rgb = std::array<std::uint8_t, 3>;

// The 16-bit type holds default_value between 0 and 65535, whether or not fine is set. The field
// table reads it under the key "default", a C++ keyword that could not name the member.
struct ChannelOut {
  std::string attr;
  bool fine = false;
  std::uint16_t default_value = 0;
  bool intensity = false;
  bool fade = false;
};

// The size of colors bounds the index into it: a table of 100 entries answers values 0 to 99 and
// has nothing for 100 to 255. An address left at 0 is a usable state, not an unread one.
struct FixtureOut {
  std::vector<Rgb> colors;  // colour-wheel table: entry n is the colour at 8-bit value n
  std::uint32_t id = 0;
  std::uint32_t universe = 0;
  std::uint32_t address = 0;  // 0: rendered but not written to any universe
  std::vector<ChannelOut> channels;
};

// The target is named by fixture id and attribute, not by a position in a channel list, so
// reordering FixtureOut::channels leaves cue values pointing at the same channel.
struct CueValue {
  std::uint32_t fixture = 0;
  std::string attr;
  std::uint16_t value = 0;
};

// The order carries meaning twice: the two range tests below compare positions, and the word table
// lists its names in the same order. A new kind goes inside its own group, with its word inserted
// at the same index.
enum class EffectKind : std::uint8_t {
  Circle, Eight, Wave, Sweep, Ballet, Stab,                               // movement
  Pulse, Chase, Sparkle, Hit, Bounce, Center, Roll, OddEven, Halves,      // level
  Colors,                                                                 // colour
};

// Works by position: Circle is 0 and Stab is 5, so 0 to 5 pass and Pulse, at 6, does not. A
// movement kind added after Stab would be missed.
inline bool is_movement_effect(EffectKind k) { return k <= EffectKind::Stab; }
// Covers positions 6 (Pulse) to 14 (Halves). Colors, at 15, fails both tests, so a kind that is
// not movement is not necessarily level.
inline bool is_level_effect(EffectKind k) { return k >= EffectKind::Pulse && k <= EffectKind::Halves; }

// Here colors holds 16-bit numbers, not Rgb triples as in MatrixLook, so the two lists can't be
// exchanged. It may stay empty, which is also its initial state.
struct EffectSpec {
  EffectKind kind = EffectKind::Circle;
  std::vector<std::uint32_t> fixtures;
  float beats = 0.0f;
  float size = 0.0f;
  std::vector<std::uint16_t> colors;
};

// Positions run from Solid at 0 to FlipSides at 20 and must match the 21 words in the table
// further down.
enum class MatrixPattern : std::uint8_t {
  Solid, Alternate, Halves, Center, TopBottom, Gradient, Checker, Rainbow, Stars, Sparks,
  Candles, WaveLine, Scanner, Curtain, Chevrons, Ripples, Equalizer, Rain, ChaseGroups,
  FlipTubes, FlipSides,
};

// Some names, such as Wave, Chase, Pulse and Sparkle, also occur in EffectKind at other positions:
// Pulse is 5 here and 6 there. The numbers must not be carried from one enum to the other.
enum class MatrixMotion : std::uint8_t { Still, Swap, Scroll, Wave, Chase, Pulse, Sparkle, Strobe };

enum class MatrixDir : std::uint8_t { Right, Left, Up, Down };

// In follow, a slot that holds an empty list differs from a slot that holds nothing: the first has
// a value with no fixture ids in it, the second has no value. Test the optional before looking at
// the list.
struct MatrixLook {
  MatrixPattern pattern = MatrixPattern::Solid;
  std::vector<Rgb> colors;
  MatrixMotion motion = MatrixMotion::Still;
  float beats = 0.0f;
  float size = 0.0f;
  MatrixDir dir = MatrixDir::Right;
  float level = 0.0f;
  // Per colour slot: nothing keeps the fixed colour, a list of fixture ids
  // takes the live colour of those fixtures.
  std::vector<std::optional<std::vector<std::uint32_t>>> follow;
};

// An empty matrix means that the cue carries no look at all. A default MatrixLook would be
// something else: a Solid pattern with no colours at level 0.
struct CueOut {
  std::vector<CueValue> values;
  std::vector<EffectSpec> effects;
  std::optional<MatrixLook> matrix;
  float fade = 0.0f;  // seconds; 0 or less is an immediate change
};

// With 0 set aside, the 8-bit id leaves 1 to 255 for real executors.
struct ExecutorOut {
  std::uint8_t id = 0;  // 0 names no executor
  std::vector<CueOut> cues;
  // Signed, so an executor can rank below the default of 0 as well as above it.
  std::int32_t priority = 0;
};

struct Masters {
  float speed = 0.0f;
  float size = 0.0f;
  float phase = 0.0f;
  float fade = 0.0f;
};

// The optional keeps a value of 0 apart from a removal: 0 is still a programmer value, while an
// empty optional takes the entry away.
struct ValueChange {
  std::uint32_t fixture = 0;
  std::string attr;
  std::optional<std::uint16_t> value;  // nothing removes the programmer value
};

// Both signs start at 0, which is neither direction, so a default-built record is not usable for
// aiming until its fields have been read.
struct AimFixture {
  std::uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  float h = 0.0f;
  float pan_deg = 0.0f;
  float tilt_deg = 0.0f;
  float pan_off = 0.0f;
  float tilt_off = 0.0f;
  float pan_sign = 0.0f;
  float tilt_sign = 0.0f;
  float pan_ref = 0.0f;
  bool calibrated = false;
  // The order is fixed by position, so index 2 is the tilt minimum. Before reading, all four are 0
  // and each range is a single value.
  std::array<std::uint16_t, 4> window{};  // pan min, pan max, tilt min, tilt max
  // The one member here that starts at 1 instead of zero or false, and the only one its field
  // table enters with opt.
  std::uint16_t home = 1;
};

struct AimPoint {
  std::uint16_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
};

struct AimSetup {
  std::vector<AimFixture> fixtures;
  std::vector<AimPoint> points;
};

}  // namespace brivane

namespace brivane::json {

// Each table entry ties a JSON key to a member pointer. Renaming a member therefore leaves the
// JSON unchanged as long as the key text stays, while a new member is not read until it has an
// entry.
template <>
struct RecordFields<ChannelOut> {
  static constexpr auto fields = std::make_tuple(
      req("attr", &ChannelOut::attr), opt("fine", &ChannelOut::fine),
      opt("default", &ChannelOut::default_value), opt("intensity", &ChannelOut::intensity),
      opt("fade", &ChannelOut::fade));
};

template <>
struct RecordFields<FixtureOut> {
  static constexpr auto fields = std::make_tuple(
      opt("colors", &FixtureOut::colors), req("id", &FixtureOut::id),
      req("universe", &FixtureOut::universe), req("address", &FixtureOut::address),
      req("channels", &FixtureOut::channels));
};

template <>
struct RecordFields<CueValue> {
  static constexpr auto fields = std::make_tuple(
      req("fixture", &CueValue::fixture), req("attr", &CueValue::attr),
      req("value", &CueValue::value));
};

// One word for each enumerator, in the same order: index 6 is "pulse" and EffectKind::Pulse is 6.
// Swapping two words would still compile but would give both kinds the wrong name.
template <>
struct EnumWords<EffectKind> {
  static constexpr std::array<std::string_view, 16> words = {
      "circle", "eight",   "wave", "sweep",  "ballet", "stab",    "pulse",  "chase",
      "sparkle", "hit",    "bounce", "center", "roll", "oddEven", "halves", "colors"};
};

template <>
struct RecordFields<EffectSpec> {
  static constexpr auto fields = std::make_tuple(
      req("kind", &EffectSpec::kind), req("fixtures", &EffectSpec::fixtures),
      req("beats", &EffectSpec::beats), req("size", &EffectSpec::size),
      opt("colors", &EffectSpec::colors));
};

// The array size is written out, so an extra word fails to compile, but a missing one leaves an
// empty string_view at the end. Change the 21 together with the enum.
template <>
struct EnumWords<MatrixPattern> {
  static constexpr std::array<std::string_view, 21> words = {
      "solid",   "alternate", "halves",   "center",   "topBottom", "gradient",    "checker",
      "rainbow", "stars",     "sparks",   "candles",  "waveLine",  "scanner",     "curtain",
      "chevrons", "ripples",  "equalizer", "rain",    "chaseGroups", "flipTubes", "flipSides"};
};

template <>
struct EnumWords<MatrixMotion> {
  static constexpr std::array<std::string_view, 8> words = {
      "still", "swap", "scroll", "wave", "chase", "pulse", "sparkle", "strobe"};
};

template <>
struct EnumWords<MatrixDir> {
  static constexpr std::array<std::string_view, 4> words = {"right", "left", "up", "down"};
};

template <>
struct RecordFields<MatrixLook> {
  static constexpr auto fields = std::make_tuple(
      req("pattern", &MatrixLook::pattern), req("colors", &MatrixLook::colors),
      req("motion", &MatrixLook::motion), req("beats", &MatrixLook::beats),
      req("size", &MatrixLook::size), req("dir", &MatrixLook::dir),
      req("level", &MatrixLook::level), opt("follow", &MatrixLook::follow));
};

template <>
struct RecordFields<CueOut> {
  static constexpr auto fields = std::make_tuple(
      req("values", &CueOut::values), opt("effects", &CueOut::effects),
      opt("matrix", &CueOut::matrix), opt("fade", &CueOut::fade));
};

template <>
struct RecordFields<ExecutorOut> {
  static constexpr auto fields = std::make_tuple(
      req("id", &ExecutorOut::id), req("cues", &ExecutorOut::cues),
      opt("priority", &ExecutorOut::priority));
};

template <>
struct RecordFields<Masters> {
  static constexpr auto fields = std::make_tuple(
      req("speed", &Masters::speed), req("size", &Masters::size), req("phase", &Masters::phase),
      req("fade", &Masters::fade));
};

// Here value is entered with opt_key, unlike the opt used for the other optional members, because
// its empty state is an instruction to remove and not just an absent detail.
template <>
struct RecordFields<ValueChange> {
  static constexpr auto fields = std::make_tuple(
      req("fixture", &ValueChange::fixture), req("attr", &ValueChange::attr),
      opt_key("value", &ValueChange::value));
};

// Keys are in camel case where members use underscores, as with "panDeg" and pan_deg, so both
// spellings have to be kept in step by hand.
template <>
struct RecordFields<AimFixture> {
  static constexpr auto fields = std::make_tuple(
      req("id", &AimFixture::id), req("x", &AimFixture::x), req("y", &AimFixture::y),
      req("h", &AimFixture::h), req("panDeg", &AimFixture::pan_deg),
      req("tiltDeg", &AimFixture::tilt_deg), req("panOff", &AimFixture::pan_off),
      req("tiltOff", &AimFixture::tilt_off), req("panSign", &AimFixture::pan_sign),
      req("tiltSign", &AimFixture::tilt_sign), req("panRef", &AimFixture::pan_ref),
      req("calibrated", &AimFixture::calibrated), req("window", &AimFixture::window),
      opt("home", &AimFixture::home));
};

template <>
struct RecordFields<AimPoint> {
  static constexpr auto fields =
      std::make_tuple(req("id", &AimPoint::id), req("x", &AimPoint::x), req("y", &AimPoint::y));
};

template <>
struct RecordFields<AimSetup> {
  static constexpr auto fields =
      std::make_tuple(req("fixtures", &AimSetup::fixtures), req("points", &AimSetup::points));
};

}  // namespace brivane::json
