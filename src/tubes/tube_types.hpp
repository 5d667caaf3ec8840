// LED tube records shared by the engine and the tube output. The tube module
// fills in their fields with the tube settings.
#pragma once

#include <cstdint>
#include <vector>

namespace brivane {

struct TubesConfig {};
struct LedSlot {};
struct LedPoint {};
struct TubeTest {};

}  // namespace brivane
