#include "tubes/tube_overlay.hpp"

namespace brivane {

void overlay_tubes(const Engine&, const NodeConfig&, std::span<Universe>) {}

}  // namespace brivane
