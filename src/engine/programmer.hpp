// Programmer commands: values and their fades, pulses, effects, the matrix
// look, aim points, masters, tempo, blackout and freeze; and get_output.
//
// The caller holds the engine lock (the command dispatcher takes it), except
// for get_output, which takes the lock itself.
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
// 0..65535, ...}. With `since` (the output version the caller holds):
// {"version": V, "unchanged": true} when it is the current one; else
// {"version": V, "changed": {...}, "gone": ["<key>", ...]} against that
// frame when it is one of the last answered (and that says less than the
// map); else {"version": V, "values": {...}}.
// Only shares the kept frame under the lock; the text is written after it.
std::string get_output(SharedEngine& shared, std::optional<std::uint64_t> since = std::nullopt);

}  // namespace brivane
