// Programmer commands: values and their fades, pulses, effects, the matrix
// look, aim points, masters, tempo, blackout and freeze; and get_output.
//
// The caller holds the engine lock (the command dispatcher takes it), except
// for get_output, which copies the frame under the lock itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace brivane {

void set_values(Engine& engine, const std::vector<ValueChange>& changes);
void clear_values(Engine& engine, const std::optional<std::vector<std::uint32_t>>& fixtures);
void pulse_attr(Engine& engine, const std::vector<std::uint32_t>& fixtures, const std::string& attr,
                std::uint16_t value, std::uint64_t ms);
void set_points(Engine& engine, const std::vector<AimPoint>& points);
void set_effects(Engine& engine, std::vector<EffectSpec> effects);
void set_matrix(Engine& engine, std::optional<MatrixLook> look);
void set_masters(Engine& engine, const Masters& masters);
void set_master(Engine& engine, float value);  // kept within 0..1
void set_bpm(Engine& engine, float bpm);       // kept within 20..400
void set_blackout(Engine& engine, bool on);
void set_frozen(Engine& engine, bool frozen);


// The last rendered frame as compact JSON text: {"<fixture id>.<attr>": integer
// 0..65535, ...}. Copies the values under the lock, writes the text after.
std::string get_output(SharedEngine& shared);

}  // namespace brivane
