// The status report the page polls ten times a second.
#pragma once

#include <cstdint>
#include <string>

#include "app/app_state.hpp"

namespace brivane {

// One consistent snapshot under the engine, node-status, USB-status and
// show-file locks (taken in that order), written as compact JSON after all
// four are released, with the status version last ("version").
std::string get_status(AppState& app);

// The status version for the answer as it stands now: moved when its text
// differs from the last one seen (by this or by get_status).
std::uint64_t settle_status_version(AppState& app);

}  // namespace brivane
