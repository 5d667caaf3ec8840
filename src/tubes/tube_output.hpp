// The LED tubes as the frame loop plays them: the settings in force, their
// LED slots and gamma table, the LED positions of the picture, the running
// wiring test, and the colours of the last frame. Output-only state: the
// engine knows none of it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "tubes/tube_types.hpp"

namespace brivane {

// What a frame of tube colours is made of when nothing in it moves with
// time (no chase test, no look): the same inputs make the same colours.
struct TubeFrameInputs {
  std::uint64_t layout = 0;
  std::optional<TubeTest> test;
  float brightness = 0.0f;
  float grand_master = 0.0f;
  std::vector<float> tube_values;  // each tube's dimmer, mix, red, green and blue
  bool operator==(const TubeFrameInputs&) const = default;
};

struct TubeOutput {
  TubesConfig config;
  TubeWiring leds;  // the LED slots per tube and the live gamma table
  std::vector<std::vector<LedPoint>> points;
  std::optional<std::pair<TubeTest, MonoTime>> test;  // with its start
  // The LED colours of the last frame (the preview's bytes), and a count
  // that moves at each frame whose colours differ from the one before:
  // what the page's tube view shows changes only when it moves.
  std::vector<std::uint8_t> frame_pixels;
  std::uint64_t pixels_version = 1;
  // Moves at each rebuild of the table, its LED slots and its picture.
  std::uint64_t layout_version = 1;
  // What frame_pixels were made of, when they did not move with time.
  std::optional<TubeFrameInputs> frame_inputs;
};

// The live tubes and the lock that guards them: the outputs' lock, which
// the frame loop holds while it lays the tube pixels over its frames.
struct LiveTubes {
  std::mutex& mutex;
  TubeOutput& tubes;
};

}  // namespace brivane
