// The LED tubes as the frame loop plays them: the settings in force, their
// LED slots and gamma table, the LED positions of the picture, and the
// running wiring test. Output-only state: the engine knows none of it.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "tubes/tube_types.hpp"

namespace brivane {

struct TubeOutput {
  TubesConfig config;
  TubeWiring leds;  // the LED slots per tube and the live gamma table
  std::vector<std::vector<LedPoint>> points;
  std::optional<std::pair<TubeTest, MonoTime>> test;  // with its start
};

// The live tubes and the lock that guards them: the outputs' lock, which
// the frame loop holds while it lays the tube pixels over its frames.
struct LiveTubes {
  std::mutex& mutex;
  TubeOutput& tubes;
};

}  // namespace brivane
