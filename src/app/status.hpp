// The status report the page polls ten times a second.
#pragma once

#include <string>

#include "app/app_state.hpp"

namespace brivane {

// One consistent snapshot under the engine, node-status, USB-status and
// show-file locks (taken in that order), written as compact JSON after all
// four are released.
std::string get_status(AppState& app);

}  // namespace brivane
