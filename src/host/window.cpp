#include "host/window.hpp"

namespace brivane::host {

bool desktop_window_available() { return false; }

int run_desktop_window(const context::AppContext&, const std::string&, SetupHook) { return -1; }

}  // namespace brivane::host
