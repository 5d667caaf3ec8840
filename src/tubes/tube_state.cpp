/*
 * Applies LED tube settings and answers the tube commands. New settings must pass
 * check_tubes_config; rebuild_tube_maps then derives slots, gamma table and points under the
 * outputs lock, and a second copy goes into TubesState, where get_tubes_config reads it. The
 * preview renders from the live tubes, not from that stored copy.
 */
#include "tubes/tube_state.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tubes/tube_render.hpp"

namespace brivane {

namespace {

// A gamma this close to 1 leaves the bytes as they are.
constexpr float kNeutralGammaTolerance = 0.001f;

std::array<std::uint8_t, 256> gamma_table(float gamma) {
  auto table = TubeWiring::identity_bytes();
  // Written as a negated >= so that a NaN gamma, which fails every comparison, also gives the
  // identity table.
  if (!(std::fabs(gamma - 1.0f) >= kNeutralGammaTolerance)) return table;
  for (int b = 0; b < 256; ++b) {
    // With gamma 2, byte 128 becomes (128 / 255)² × 255 ≈ 64.25, stored as 64.
    const double v = std::round(std::pow(b / 255.0, static_cast<double>(gamma)) * 255.0);
    table[b] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  return table;
}

}  // namespace

void rebuild_tube_maps(TubeOutput& tubes, TubesConfig settings) {
  tubes.leds.slots = layout_all_tubes(settings);
  tubes.leds.gamma = gamma_table(settings.gamma);
  tubes.points = tube_led_coordinates(settings.tubes);
  if (tubes.test && tubes.test->first.kind == TubeTestKind::Identify && tubes.test->first.tube >= settings.tubes.size())
    tubes.test.reset();
  // Moved last, because every step above still reads the settings.
  tubes.config = std::move(settings);
  ++tubes.layout_version;
}

Outcome get_tubes_config(TubesState& state) {
  TubesConfig copy;
  {
    std::lock_guard lock(state.mutex);
    copy = state.config;
  }
  return Outcome::value(json::dump_compact(tubes_config_json(copy)));
}

Outcome check_tubes(const TubesConfig& config) {
  std::string error;
  auto check = check_tubes_config(config, &error);
  if (!check) return Outcome::failure(error);
  return Outcome::value(json::dump_compact(tube_check_json(*check)));
}

Outcome generate_tubes(const Generator& generator, std::uint32_t px_per_universe) {
  // The sum is taken in 64 bits: in 32 bits, 4294967295 + 2 would wrap to 1 and pass the limit.
  if (std::uint64_t{generator.count} + generator.extra_count > kMaxGeneratedTubes)
    return Outcome::failure("Trop de tubes : " + std::to_string(kMaxGeneratedTubes) + " au plus");
  return Outcome::value(
      json::dump_compact(tube_list_json(generate_tube_table(generator, px_per_universe))));
}

Outcome set_tubes_config(LiveTubes live, TubesState& state,
                         const std::optional<std::filesystem::path>& tubes_path, const TubesConfig& config) {
  std::string error;
  auto check = check_tubes_config(config, &error);
  if (!check) return Outcome::failure(error);
  {
    std::lock_guard lock(live.mutex);
    rebuild_tube_maps(live.tubes, config);
  }
  {
    // The outputs lock is already released, so this function never holds both locks at once.
    std::lock_guard lock(state.mutex);
    state.config = config;
  }
  if (tubes_path) {
    if (auto failure = save_tubes_config(*tubes_path, config)) return Outcome::failure(*failure);
  }
  return Outcome::value(json::dump_compact(tube_check_json(*check)));
}

void set_tube_test(TubeOutput& tubes, const std::optional<TubeTest>& test, MonoTime now) {
  if (test)
    tubes.test = std::make_pair(*test, now);
  else
    tubes.test.reset();
}

std::vector<std::uint8_t> tube_preview(SharedEngine& engine, LiveTubes live) {
  // Code that takes both locks must keep this order, or two threads could each wait for the other.
  std::lock_guard engine_lock(engine.mutex);
  std::lock_guard outputs_lock(live.mutex);
  return render_tubes(engine.engine, live.tubes);
}

}  // namespace brivane
