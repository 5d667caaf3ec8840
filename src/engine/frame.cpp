/*
 * Steps engine time by the gap since the last step, then renders, clamps movement, writes channels
 * and keeps the frame, strictly in that order.
 */
#include "engine/frame.hpp"

#include <algorithm>

#include "engine/render.hpp"

namespace brivane {

void engine_frame_step(Engine& engine, MonoTime now) {
  const float grand_master = engine.blackout ? 0.0f : clamp_float(engine.master, 0.0f, 1.0f);

  double dt = 0.0;
  if (engine.last_frame) {
    dt = std::chrono::duration<double>(now - *engine.last_frame).count();
    dt = clamp_double(dt, 0.0, 0.5);
  }
  // Stamped even while frozen, so the first step after unfreezing adds one frame's time.
  engine.last_frame = now;
  if (!engine.frozen) {
    engine.clock += dt;
    const float rate = std::min(kMaxSpeed, std::max(kMinSpeed, engine.speed)) * std::max(engine.bpm, 1.0f);
    engine.beat += dt * static_cast<double>(rate) / 60.0;
  }

  render_fixtures(engine);
  apply_movement_windows(engine);
  write_channels(engine, grand_master);
  keep_frame(engine);
}

}  // namespace brivane
