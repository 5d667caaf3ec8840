// Node test patterns: generated frames a node receives in place of the show
// while the operator checks the pixel wiring behind it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "engine/engine.hpp"
#include "json/record.hpp"

namespace brivane {
enum class TestPattern : std::uint8_t { Rainbow, White, Rgb, Chase };
}  // namespace brivane

namespace brivane::json {
template <>
struct EnumWords<TestPattern> {
  static constexpr std::array<std::string_view, 4> words = {"rainbow", "white", "rgb", "chase"};
};
}  // namespace brivane::json

namespace brivane {

// Fills `frames` (universe i of the node = frames[i]) with the pattern at
// time `t` seconds and grand master `gm`: 170 RGB pixels per universe,
// slots 510 and 511 zero.
void pattern_frames(TestPattern pattern, float t, float gm, std::span<Universe> frames);

// Seconds since the engine was built, as the patterns count time.
float pattern_time(const Engine& engine, MonoTime now);

// The grand master of this moment: 0 under blackout, else master in 0..1.
float grand_master(const Engine& engine);

// set_test: a pattern starts (or replaces) the node's test, nothing stops
// it. The caller holds the outputs lock.
void set_test(std::map<std::string, TestPattern>& tests, const std::string& node_id,
              std::optional<TestPattern> pattern);

}  // namespace brivane
