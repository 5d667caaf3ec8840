#include "tubes/tube_overlay.hpp"

#include <vector>

#include "tubes/tube_render.hpp"

namespace brivane {

namespace {

// Which colour (0 red, 1 green, 2 blue) each of an LED's three channels carries.
constexpr std::uint8_t kChannelColour[6][3] = {
    {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

}  // namespace

void overlay_tubes(const Engine& engine, const TubeOutput& tubes, const NodeConfig& node,
                   std::span<Universe> node_universes, MonoTime now) {
  if (node.id != tubes.config.node_id) return;
  // Only the output thread lays pixels; its buffer grows to the rig once.
  thread_local std::vector<std::uint8_t> pixels;
  pixels.resize(3 * tube_led_count(tubes));
  render_tubes_into(engine, tubes, now, pixels);
  overlay_tube_pixels(tubes, node, node_universes, pixels);
}

void overlay_tube_pixels(const TubeOutput& tubes, const NodeConfig& node, std::span<Universe> node_universes,
                         std::span<const std::uint8_t> pixels) {
  if (node.id != tubes.config.node_id) return;
  // The whole tubes the bytes cover; a short buffer lays the LEDs it has.
  const std::uint8_t* px = pixels.data();
  const std::uint8_t* const end = px + pixels.size();
  const auto& order = kChannelColour[static_cast<std::size_t>(tubes.config.color_order) % 6];
  const auto& gamma = tubes.leds.gamma;
  const std::uint64_t start = node.artnet_start;
  const std::uint64_t count = std::min<std::uint64_t>(node.universe_count, node_universes.size());
  for (const auto& tube : tubes.leds.slots) {
    for (const LedSlot& slot : tube) {
      if (end - px < 3) return;
      const std::uint64_t route = std::uint64_t{slot.universe} - start;
      if (slot.universe >= start && route < count) {
        Universe& frame = node_universes[route];
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
          const std::uint64_t at = std::uint64_t{slot.offset} + ch;
          if (at < kUniverseSize) frame[at] = gamma[px[order[ch]]];
        }
      }
      px += 3;
    }
  }
}

}  // namespace brivane
