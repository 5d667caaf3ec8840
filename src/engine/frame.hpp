// The engine's part of one output frame: grand master, clock and beat
// advance, rendering of every fixture, channel writing into the universes.
#pragma once

#include "engine/engine.hpp"

namespace brivane {

// Called by the frame loop with the engine lock held; tests call it directly
// with a chosen time and no threads.
void engine_frame_step(Engine& engine, MonoTime now);

}  // namespace brivane
