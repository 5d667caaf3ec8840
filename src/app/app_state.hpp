// The one application state: built once by setup, shared by the commands and
// the background threads, never replaced. Each part has its own mutex; code
// that needs several of engine, outputs, node_status, usb_status and files
// takes them in that order.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "artnet/artnet_start.hpp"
#include "artnet/output_loop.hpp"
#include "artnet/output_state.hpp"
#include "config/output_settings.hpp"
#include "engine/engine.hpp"
#include "library/library.hpp"
#include "storage/show_state.hpp"
#include "tubes/tube_state.hpp"
#include "usbdmx/usb_dmx.hpp"
#include "usbdmx/usb_status.hpp"

namespace brivane {

struct StatusInputs;  // app/status.cpp
struct StatusPieces;  // app/status.cpp

struct AppState {
  EnginePtr engine;
  // Node test patterns and the LED tubes: after engine in the lock order.
  OutputsPtr outputs;
  ArtNetConfigPtr artnet_config;
  NodeStatusPtr node_status;
  UsbStatusPtr usb_status;
  // The node registry (absent without an Art-Net socket) and the threads
  // "artnet-rx" and "artnet-tx".
  ArtNetRuntime artnet;
  std::optional<std::filesystem::path> artnet_path;
  TubesState tubes_state;
  std::optional<std::filesystem::path> tubes_path;
  std::optional<std::filesystem::path> show_path;
  std::optional<std::filesystem::path> plans_path;
  WorkingShow show;
  ShowFilesState files;
  // Fixed by start-up: show.json and plans.json found unreadable, for the page to say.
  std::vector<DamagedFile> damaged_at_start;
  SharedLibraryState library_state;
  StopFlagPtr usb_stop;
  std::optional<std::thread> usb_thread;
  // The status version: moves when the status answer's text would differ
  // from the last one seen (status.hpp).
  struct StatusSeen {
    std::mutex mutex;
    std::string text;
    std::shared_ptr<const StatusInputs> inputs;  // what `text` was written from
    std::shared_ptr<const StatusPieces> pieces;  // `text` in its pieces
    std::uint64_t version = 1;
  } status_seen;
  // "live-watch", when the host takes live notices (live_watch.hpp).
  std::optional<std::thread> live_thread;

  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // The program stops: the output threads end, and the show files stay
  // locked until the process ends, so no write begins after this (an
  // autosave under way finishes first). Once only, at the end of the run.
  // Ends the threads and lets no file write begin; returns what the run
  // could not keep, a French line each (none: nothing was lost).
  std::vector<std::string> stop_for_exit();
  // Released only if the host ever drops it (tests): the output threads are
  // told to stop and waited for.
  ~AppState();

 private:
  void stop_threads();
};

}  // namespace brivane
