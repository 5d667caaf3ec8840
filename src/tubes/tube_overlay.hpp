// LED-tube pixels laid over the copies of the tube node's universes.
#pragma once

#include <span>

#include "config/artnet_config.hpp"
#include "engine/engine.hpp"

namespace brivane {

// `node_universes[i]` is the copy of program universe node.universe_start + i.
// Called by the frame loop under the engine lock for every node it sends.
void overlay_tubes(const Engine& engine, const NodeConfig& node, std::span<Universe> node_universes);

}  // namespace brivane
