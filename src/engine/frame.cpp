#include "engine/frame.hpp"

namespace brivane {

void engine_frame_step(Engine& engine, MonoTime now) {
  for (auto& u : engine.universes) u.fill(0);
  engine.last_frame = now;
}

}  // namespace brivane
