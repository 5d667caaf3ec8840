/*
 * Builds the start state: executors 1 to 10, closed and without cues, then the render layout from
 * them.
 */
#include "engine/engine.hpp"

#include "engine/render.hpp"

namespace brivane {

Engine::Engine() : epoch(MonoClock::now()) {
  executors.reserve(10);
  for (std::uint8_t id = 1; id <= 10; ++id) {
    ExecutorState e;
    e.id = id;
    executors.push_back(std::move(e));
  }
  executor_out.assign(executors.size(), 0.0f);
  rebuild_render_layout(*this);
}

}  // namespace brivane
