// The start-up hook: loads the stored settings and show state, builds the
// application state and starts the background threads. Never fails: every
// load error falls back to a default, silently, but for an unreadable
// show.json or plans.json, which is moved aside and listed for the page.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "app/dispatcher.hpp"

namespace brivane {

struct SetupEnvironment {
  // The host's application data folder; nothing when it cannot be resolved.
  std::optional<std::filesystem::path> data_folder;
  // Tests start no USB thread (no serial ports to probe) and may bind the
  // Art-Net socket to a port of their own.
  bool start_usb = true;
  std::optional<std::uint16_t> artnet_port;
  std::function<std::optional<ArtNetSocket>(std::uint16_t port)> open_artnet_socket;
  bool start_autosave = true;

};

// Builds the state, starts the threads and hands the state to the dispatcher.
std::shared_ptr<AppState> setup(Dispatcher& dispatcher, const SetupEnvironment& env);

}  // namespace brivane
