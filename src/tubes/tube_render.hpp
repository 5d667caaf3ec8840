// The colour of every LED of every tube: the active LED-matrix look with its
// followed colours, the tubes' own dimmer and override colour, a running
// wiring test, the tube brightness and the grand master.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/engine.hpp"
#include "tubes/tube_output.hpp"

namespace brivane {

// Total LEDs of the live layout.
std::size_t tube_led_count(const TubeOutput& tubes);

// Red, green and blue bytes of every LED, tubes in table order, LEDs in
// index order, into `out` (3 × tube_led_count bytes; extra bytes untouched,
// a shorter buffer gets the whole tubes that fit).
// `now` times the chase test only: looks are functions of the beat. The
// caller holds the engine and outputs locks; nothing in either changes.
void render_tubes_into(const Engine& engine, const TubeOutput& tubes, MonoTime now, std::span<std::uint8_t> out);

std::vector<std::uint8_t> render_tubes(const Engine& engine, const TubeOutput& tubes, MonoTime now);
std::vector<std::uint8_t> render_tubes(const Engine& engine, const TubeOutput& tubes);  // now = the monotonic clock

// Once per frame, by the frame loop: the colours at `now` into
// tubes.frame_pixels, moving tubes.pixels_version when they differ from the
// last frame's. Returns whether it moved. The caller holds the engine and
// outputs locks.
bool render_tube_frame(const Engine& engine, TubeOutput& tubes, MonoTime now);

// The fixed hash of the animations: a 32-bit input to 0..1.
float hash16(std::uint32_t v);

}  // namespace brivane
