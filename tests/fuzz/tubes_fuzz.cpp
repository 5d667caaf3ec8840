// LED tube settings as tubes.json or set_tubes_config bring them: read,
// checked, applied to an engine and rendered over a node's universes, as the
// frame loop does every frame. Accepted settings stay within what 64
// universes carry, so a frame never turns into minutes of work.
#include <array>
#include <chrono>
#include <vector>

#include "artnet/output_state.hpp"
#include "engine/engine.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "tubes/tube_config.hpp"
#include "tubes/tube_overlay.hpp"
#include "tubes/tube_render.hpp"
#include "tubes/tube_state.hpp"

using namespace brivane;

// Input: the length of a tubes.json text (16 bits, low byte first), the
// text, the Art-Net start and universe count of the tube node (16 bits and
// one byte), then a tube test as JSON (or nothing).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t length = in.u16();
  auto config = parse_tubes_config(in.take(length));
  NodeConfig node;
  node.artnet_start = in.u16() & 0x7FFF;
  node.universe_count = 1 + in.byte() % kUniverseCount;
  const std::string_view test_text = in.rest();
  if (!config) return 0;
  node.id = config->node_id;

  std::string error;
  auto check = check_tubes_config(*config, &error);
  if (!check) {
    FUZZ_CHECK(!error.empty() && json::is_valid_utf8(error));
    return 0;
  }
  std::uint64_t leds = 0;
  for (const auto& t : config->tubes) leds += t.led;
  FUZZ_CHECK(leds == check->leds);
  FUZZ_CHECK(leds <= std::uint64_t{kUniverseCount} * config->px_per_universe);
  FUZZ_CHECK(json::parse(json::dump_compact(tube_check_json(*check))).has_value());
  // What is saved reads back as the same settings.
  auto again = parse_tubes_config(json::dump_pretty(tubes_config_json(*config)));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(check_tubes_config(*again, nullptr).has_value());

  SharedEngine engine;
  SharedOutputs outputs;
  TubeOutput& tubes = outputs.state.tubes;
  TubesState state;
  const MonoTime now = MonoClock::now();
  FUZZ_CHECK(set_tubes_config(live_tubes(outputs), state, std::nullopt, *config).ok);
  if (auto test_json = json::parse(test_text)) {
    TubeTest test;
    json::ReadError read_error;
    if (read_tube_test(*test_json, test, read_error)) set_tube_test(tubes, test, now);
  }
  const auto pixels = render_tubes(engine.engine, tubes, now);
  FUZZ_CHECK(pixels.size() == 3 * tube_led_count(tubes));
  std::vector<Universe> universes(node.universe_count);
  overlay_tubes(engine.engine, tubes, node, universes, now);
  FUZZ_CHECK(tube_preview(engine, live_tubes(outputs)).size() == pixels.size());
  const auto generated = generate_tubes(config->generator, config->px_per_universe);
  FUZZ_CHECK(!generated.ok || json::parse(generated.body).has_value());
  return 0;
}
