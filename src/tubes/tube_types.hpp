// LED tube records shared by the engine and the tube output: the settings
// with their wiring table, where each LED sits on the wire and in the LED
// picture, and the wiring tests. Read and written through their field tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace brivane {

enum class TubeZone : std::uint8_t { Matrix, Apart };
enum class TubeDir : std::uint8_t { Up, Down };
enum class GeneratorOrder : std::uint8_t { LeftToRight, RightToLeft };
enum class GeneratorDir : std::uint8_t { Up, Down, Serpentine };
enum class Addressing : std::uint8_t { Continuous, OnePerUniverse };
// The letters name the colour on an LED's first, second and third channel.
enum class ColorOrder : std::uint8_t { Rgb, Rbg, Grb, Gbr, Brg, Bgr };

// One row of the wiring table.
struct Tube {
  std::string name;
  TubeZone zone = TubeZone::Matrix;
  std::uint32_t pos = 0;       // place in its zone, from 1
  std::uint32_t led = 0;       // LED count
  TubeDir dir = TubeDir::Up;
  std::uint32_t universe = 0;  // Art-Net universe of the first LED
  std::uint32_t address = 0;   // channel of the first LED's first byte, from 1
  bool operator==(const Tube&) const = default;
};

// The wiring generator's last settings; stored, never applied by themselves.
struct Generator {
  std::uint32_t count = 26;
  std::uint32_t led = 120;
  GeneratorOrder order = GeneratorOrder::LeftToRight;
  GeneratorDir dir = GeneratorDir::Up;
  std::uint32_t extra_count = 0;
  std::uint32_t extra_led = 120;
  TubeDir extra_dir = TubeDir::Up;
  Addressing addressing = Addressing::Continuous;
  std::uint32_t universe = 0;
  std::uint32_t address = 1;
  bool operator==(const Generator&) const = default;
};

struct TubesConfig {
  std::string node_id = "tubes";
  float brightness = 1.0f;
  ColorOrder color_order = ColorOrder::Rgb;
  float gamma = 1.0f;
  std::uint32_t px_per_universe = 170;
  Generator generator;
  std::vector<Tube> tubes;  // table order is the pixel order everywhere
  bool operator==(const TubesConfig&) const = default;
};

// Where one LED sits on the wire: it takes slots offset .. offset + 2.
struct LedSlot {
  std::uint32_t universe = 0;
  std::uint32_t offset = 0;
  bool operator==(const LedSlot&) const = default;
};

// Where one LED sits in the LED picture: x from the left edge (0) to the
// right edge (1), y from the bottom (0) to the top (1).
struct LedPoint {
  std::uint64_t column = 0;
  std::uint64_t led = 0;
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const LedPoint&) const = default;
};

// The wire side of the live settings, derived with them: the slot of every
// LED per tube in table order, and the wire byte of every pixel byte under
// the live gamma (so the frame loop never raises a byte to a power).
struct TubeWiring {
  std::vector<std::vector<LedSlot>> slots;
  std::array<std::uint8_t, 256> gamma = identity_bytes();

  static constexpr std::array<std::uint8_t, 256> identity_bytes() {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i);
    return t;
  }
};

enum class TubeTestKind : std::uint8_t { Identify, Chase, Gradient, Color };

// A wiring test that the tubes show instead of their looks.
struct TubeTest {
  TubeTestKind kind = TubeTestKind::Chase;
  std::uint64_t tube = 0;                // identify: index in the table, from 0
  std::array<std::uint8_t, 3> rgb{};     // color
  bool operator==(const TubeTest&) const = default;
};

// The result of a successful validation.
struct TubeCheck {
  std::uint64_t tubes = 0;
  std::uint64_t leds = 0;
  std::optional<std::array<std::uint32_t, 2>> universes;  // lowest, highest; none without LEDs
  std::vector<std::string> warnings;
};

}  // namespace brivane

namespace brivane::json {

template <>
struct EnumWords<TubeZone> {
  static constexpr std::array<std::string_view, 2> words = {"matrix", "apart"};
};
template <>
struct EnumWords<TubeDir> {
  static constexpr std::array<std::string_view, 2> words = {"up", "down"};
};
template <>
struct EnumWords<GeneratorOrder> {
  static constexpr std::array<std::string_view, 2> words = {"leftToRight", "rightToLeft"};
};
template <>
struct EnumWords<GeneratorDir> {
  static constexpr std::array<std::string_view, 3> words = {"up", "down", "serpentine"};
};
template <>
struct EnumWords<Addressing> {
  static constexpr std::array<std::string_view, 2> words = {"continuous", "onePerUniverse"};
};
template <>
struct EnumWords<ColorOrder> {
  static constexpr std::array<std::string_view, 6> words = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
};
template <>
struct EnumWords<TubeTestKind> {
  static constexpr std::array<std::string_view, 4> words = {"identify", "chase", "gradient", "color"};
};

template <>
struct RecordFields<Tube> {
  static constexpr auto fields = std::make_tuple(
      req("name", &Tube::name), req("zone", &Tube::zone), req("pos", &Tube::pos),
      req("led", &Tube::led), req("dir", &Tube::dir), req("universe", &Tube::universe),
      req("address", &Tube::address));
};

template <>
struct RecordFields<Generator> {
  static constexpr auto fields = std::make_tuple(
      req("count", &Generator::count), req("led", &Generator::led), req("order", &Generator::order),
      req("dir", &Generator::dir), req("extraCount", &Generator::extra_count),
      req("extraLed", &Generator::extra_led), req("extraDir", &Generator::extra_dir),
      req("addressing", &Generator::addressing), req("universe", &Generator::universe),
      req("address", &Generator::address));
};

template <>
struct RecordFields<TubesConfig> {
  static constexpr auto fields = std::make_tuple(
      req("nodeId", &TubesConfig::node_id), req("brightness", &TubesConfig::brightness),
      req("colorOrder", &TubesConfig::color_order), req("gamma", &TubesConfig::gamma),
      req("pxPerUniverse", &TubesConfig::px_per_universe),
      req("generator", &TubesConfig::generator), req("tubes", &TubesConfig::tubes));
};

template <>
struct RecordFields<TubeCheck> {
  static constexpr auto fields = std::make_tuple(
      req("tubes", &TubeCheck::tubes), req("leds", &TubeCheck::leds),
      req("universes", &TubeCheck::universes), req("warnings", &TubeCheck::warnings));
};

}  // namespace brivane::json
