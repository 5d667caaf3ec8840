// LED tube settings computed from the settings alone: LED placement on the
// wire and in the picture, the wiring generator, the validation, the JSON
// forms and tubes.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "tubes/tube_types.hpp"

namespace brivane {

inline constexpr std::uint32_t kMaxTubeLeds = 2000;
inline constexpr std::uint32_t kMaxPxPerUniverse = 170;
// What one generate_tubes call may build: far above any rig, far below what
// would exhaust memory.
inline constexpr std::uint64_t kMaxGeneratedTubes = 10000;

// The slots of `count` LEDs laid from (universe, address), in LED order. An
// LED never straddles two universes; pxPerUniverse 0 counts as 1, above 170
// as 170; address 0 counts as 1.
std::vector<LedSlot> layout_tube_leds(std::uint32_t universe, std::uint32_t address,
                                      std::uint32_t count, std::uint32_t px_per_universe);

// One slot list per tube, in table order.
std::vector<std::vector<LedSlot>> layout_all_tubes(const TubesConfig& settings);

// The wiring table of a generator; validates nothing.
std::vector<Tube> generate_tube_table(const Generator& generator, std::uint32_t px_per_universe);

// One point list per tube, in table order (at least one point per tube).
std::vector<std::vector<LedPoint>> tube_led_coordinates(const std::vector<Tube>& tubes);

// The TubeCheck of acceptable settings, or nothing with `error` set to the
// first rule broken.
std::optional<TubeCheck> check_tubes_config(const TubesConfig& settings, std::string* error);

Generator default_generator();
TubesConfig default_tubes_config();

// JSON forms, keys in declaration order.
json::OrderedJson tubes_config_json(const TubesConfig& settings);
json::OrderedJson tube_check_json(const TubeCheck& check);
json::OrderedJson tube_list_json(const std::vector<Tube>& tubes);
json::OrderedJson tube_test_json(const TubeTest& test);  // {"type": ..., ...}

// A TubeTest from its object form (tagged by "type", other keys ignored) or
// its array form ([type word, values...]).
bool read_tube_test(const json::Json& j, TubeTest& out, json::ReadError& err);

// The record of a tubes.json text: one object or array, nothing after it;
// nothing on any fault. Not checked.
std::optional<TubesConfig> parse_tubes_config(std::string_view text);

// The settings in force at start: tubes.json read, parsed and checked, or the
// default settings on any fault or without a path. Never writes the file.
TubesConfig load_tubes_config(const std::optional<std::filesystem::path>& path);

// Writes tubes.json (two-space indent) through a sibling temporary file; on
// failure the system's text for the fault, alone.
std::optional<std::string> save_tubes_config(const std::filesystem::path& path,
                                             const TubesConfig& settings);

}  // namespace brivane
