/*
 * Answers a named command with a result built from its JSON arguments. invoke matches the name and
 * parses the argument text; run then reads typed arguments and calls the engine, Art-Net, USB or
 * library function. The application state is shared: manage swaps it and state() copies the
 * pointer under one mutex, so a command works on the state it took at its start. Failures come
 * back as error results carrying a text.
 */
#include "lib/dispatcher.hpp"

#include <algorithm>

#include "config/artnet_commands.hpp"
#include "lib/command_args.hpp"
#include "usbdmx/usb_ports.hpp"

namespace brivane {

namespace {

CommandResult null_reply() { return CommandResult::value("null"); }

// Commands that do not look the application state up, so they answer even
// when none is held.
bool uses_state(Command c) {
  // Commands not listed fall to default and need the state. run leaves its app pointer null for
  // the listed ones, so a case there that uses app must not be listed here.
  switch (c) {
    case Command::CheckTubes:
    case Command::GenerateTubes:
    case Command::NetworkInterfaces:
    case Command::UsbPorts:
    case Command::UpdateCheck:
    case Command::UpdateInstall:
    case Command::ChooseShowPath:  // reads `save` first, then the state
      return false;
    default:
      return true;
  }
}

// Locks the engine for one short change.
template <class F>
CommandResult with_engine(AppState& app, F&& change) {
  {
    std::lock_guard lock(app.engine->mutex);
    change(app.engine->engine);
  }
  return null_reply();
}

}  // namespace

void Dispatcher::manage(std::shared_ptr<AppState> state) {
  std::lock_guard lock(state_mutex_);
  state_ = std::move(state);
}

std::shared_ptr<AppState> Dispatcher::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

CommandResult Dispatcher::invoke(std::string_view name, std::string_view args_json) {
  // The name is checked first, so an unknown command with broken arguments is reported as unknown.
  auto command = match_command(name);
  if (!command) return CommandResult::error(command_not_found_text(name));
  std::string error;
  auto args = CommandArgs::parse(name, args_json, error);
  if (!args) return CommandResult::error(error);
  return run(*command, name, *args);
}

CommandResult Dispatcher::run(Command command, std::string_view name, const json::Json& json_args) {
  // held owns a reference until run returns, so a manage call meanwhile cannot destroy the state
  // that app points to.
  std::shared_ptr<AppState> held;
  if (uses_state(command)) {
    held = state();
    if (!held) return CommandResult::error(state_not_managed_text(name));
  }
  AppState* app = held.get();
  CommandArgs args(name, json_args);
  auto bad = [&] { return CommandResult::error(args.error()); };

  switch (command) {
    case Command::SetBpm: {
      float bpm = 0;
      if (!args.get("bpm", bpm)) return bad();
      // Clamps into 20 to 400: 5 becomes 20 and 500 becomes 400.
      return with_engine(*app, [&](Engine& e) { e.bpm = std::min(std::max(bpm, 20.0f), 400.0f); });
    }
    case Command::SetBlackout: {
      bool on = false;
      if (!args.get("on", on)) return bad();
      return with_engine(*app, [&](Engine& e) { e.blackout = on; });
    }
    case Command::GetArtnetConfig:
      return get_artnet_config(*app->artnet_config);
    case Command::SetArtnetConfig: {
      ArtNetConfig config;
      if (!args.get("config", config)) return bad();
      return set_artnet_config(config, *app->artnet_config, *app->engine, app->artnet_path);
    }
    case Command::UsbPorts:
      return usb_ports();
    case Command::LibraryStatus:
      return library_status(app->library_state);
    case Command::LibrarySearch: {
      std::string query;
      std::optional<std::vector<std::string>> kinds;
      std::optional<std::uint64_t> limit;
      if (!args.get("query", query) || !args.get_optional("kinds", kinds) ||
          !args.get_optional("limit", limit))
        return bad();
      return library_search(app->library_state, query, kinds, limit);
    }
    case Command::LibraryProfile: {
      std::string id;
      if (!args.get("id", id)) return bad();
      return library_profile(app->library_state, id);
    }
    default:
      // Reached by commands that match_command knows but that have no case above.
      return CommandResult::error("Commande « " + std::string(name) + " » indisponible.");
  }
}

}  // namespace brivane
