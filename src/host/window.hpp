// The desktop window: GTK 3 with a WebKitGTK 4.1 web view showing the page
// from the embedded files, commands through the web view's message channel.
#pragma once

#include <memory>
#include <string>

#include "host/host.hpp"

namespace brivane::host {

// True when this build has the window and a display can be opened.
bool desktop_window_available();

// Creates the main window, starts the dispatcher (which runs the start-up
// hook), and runs the event loop until the window closes; returns the exit
// code then. Returns -1 when the window cannot be made (start headless instead).
int run_desktop_window(const context::AppContext& ctx, const std::string& key, SetupHook setup);

}  // namespace brivane::host
