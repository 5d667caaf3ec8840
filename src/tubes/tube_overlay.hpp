// LED-tube pixels laid over the copies of the tube node's universes.
#pragma once

#include <cstdint>
#include <span>

#include "config/output_settings.hpp"
#include "engine/engine.hpp"
#include "tubes/tube_output.hpp"

namespace brivane {

// `node_universes[i]` is the copy of program universe node.universe_start + i.
// For every node sent that runs no test pattern, under the engine and
// outputs locks: only the node whose id is the tubes' nodeId gets the pixels
// (rendered here at `now`, which times a running chase test, then laid in
// colour order through the gamma table); LEDs outside its Art-Net range are
// not laid.
void overlay_tubes(const Engine& engine, const TubeOutput& tubes, const NodeConfig& node,
                   std::span<Universe> node_universes, MonoTime now);
// The same with the colours already rendered (3 bytes per LED, as
// render_tubes_into gives them; LEDs past their end are not laid): the
// frame loop's, which renders them once a frame for the preview's version.
void overlay_tube_pixels(const TubeOutput& tubes, const NodeConfig& node, std::span<Universe> node_universes,
                         std::span<const std::uint8_t> pixels);

}  // namespace brivane
