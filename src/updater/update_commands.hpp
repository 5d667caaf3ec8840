// The update commands: check for a newer release, and install it.
// Both run as background tasks and take nothing from the application state.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "context/updater_settings.hpp"
#include "base/event_sink.hpp"
#include "base/outcome.hpp"

namespace brivane {

// Starts the installed program in place of this one. Returns only on failure,
// with the French reason (restart_program is the real one).
using RestartFn = std::function<std::string(const std::filesystem::path& program)>;

inline constexpr const char* kAlreadyUpToDate = "Brivane DMX est déjà à jour.";

// UpdateInfo {"version","current","notes","date"} when a newer release
// exists, JSON null when not, or the error's text.
Outcome update_check(const UpdaterSettings& settings);

// Checks again, downloads the package (one "update-progress" event
// [bytes so far, total or null] per chunk, counted from 0 in this call),
// verifies its signature, replaces the program file and restarts through
// `restart`. Replies only when something fails: the error's text, including
// a restart that did not happen after a successful install.
Outcome update_install(const UpdaterSettings& settings, const EventSink& events,
                             const RestartFn& restart);

}  // namespace brivane
