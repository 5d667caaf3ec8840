// LED-tube pixels laid over the copies of the tube node's universes.
#pragma once

#include <span>

#include "config/output_settings.hpp"
#include "engine/engine.hpp"
#include "tubes/tube_output.hpp"

namespace brivane {

// `node_universes[i]` is the copy of program universe node.universe_start + i.
// Called by the frame loop under the engine and outputs locks for every node
// it sends that runs no test pattern: only the node whose id is the tubes'
// nodeId gets the pixels (rendered here, in colour order, through the gamma
// table); LEDs outside its Art-Net range are not laid.
void overlay_tubes(const Engine& engine, const TubeOutput& tubes, const NodeConfig& node,
                   std::span<Universe> node_universes);
// The same with the instant that times a running tube chase test.
void overlay_tubes(const Engine& engine, const TubeOutput& tubes, const NodeConfig& node,
                   std::span<Universe> node_universes, MonoTime now);

}  // namespace brivane
