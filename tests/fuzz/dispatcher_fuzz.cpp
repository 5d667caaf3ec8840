// The engine commands as the page calls them, through the dispatcher's one
// entry point, in any order with any arguments, with a frame rendered after
// each call. Every reply is valid JSON or a French message, and the status
// report always reads.
#include <array>
#include <chrono>

#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "engine/frame.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"

using namespace brivane;

namespace {

// The commands that act on the engine, the outputs' settings in memory and
// the show state; none reaches the network, a dialog or a file the page names.
constexpr std::array<std::string_view, 35> kCommands = {
    "set_show",     "get_show",        "set_values",       "clear_values",   "exec_go",
    "exec_back",    "exec_goto",       "exec_cue",         "exec_level",     "exec_flash",
    "exec_release", "exec_swap",       "set_bpm",          "set_master",     "set_masters",
    "set_blackout", "set_frozen",      "set_effects",      "set_matrix",     "set_points",
    "pulse_attr",   "get_output",      "get_status",       "set_test",       "tube_preview",
    "set_tube_test", "check_tubes",    "generate_tubes",   "get_tubes_config", "set_tubes_config",
    "get_artnet_config", "set_artnet_config", "artnet_nodes", "mark_show_clean", "show_file_status",
};

void check_reply(const CommandResult& r) {
  switch (r.kind) {
    case CommandResult::Kind::Value:
      FUZZ_CHECK(json::is_valid_utf8(r.body));
      FUZZ_CHECK(json::parse(r.body).has_value());
      break;
    case CommandResult::Kind::Error:
      FUZZ_CHECK(!r.body.empty());
      FUZZ_CHECK(json::is_valid_utf8(r.body));
      break;
    case CommandResult::Kind::Bytes:
      break;
  }
}

}  // namespace

// Input: calls, each a byte naming the command and its argument text up to
// the next line break.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Dispatcher dispatcher;
  SetupEnvironment env;
  env.data_folder = std::nullopt;  // no settings or show files are read or written
  env.start_usb = false;
  env.start_autosave = false;
  env.open_artnet_socket = [](std::uint16_t) { return std::optional<ArtNetSocket>(); };
  auto app = setup(dispatcher, env);
  MonoTime now = MonoClock::now();
  for (int calls = 0; !in.empty() && calls < 64; ++calls) {
    const std::string_view name = kCommands[in.byte() % kCommands.size()];
    const std::string_view args = in.until('\n');
    check_reply(dispatcher.invoke(name, args));
    now += std::chrono::milliseconds(25);
    {
      std::lock_guard lock(app->engine->mutex);
      engine_frame_step(app->engine->engine, now);
    }
  }
  check_reply(dispatcher.invoke("get_output", std::string_view("{}")));
  auto status = dispatcher.invoke("get_status", std::string_view("{}"));
  FUZZ_CHECK(status.kind == CommandResult::Kind::Value);
  check_reply(status);
  app->artnet.stop_and_join();
  return 0;
}
