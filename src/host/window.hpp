// The desktop window: GTK 3 with a WebKitGTK 4.1 web view showing the page
// from the embedded files, commands through the web view's message channel.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host.hpp"

namespace brivane::host {

// True when this build has the window and a display can be opened.
bool desktop_window_available();

// GL_RENDERER of the OpenGL the display gives a window, learnt without
// touching any window that shows anything; none when no context can be made.
std::optional<std::string> display_gl_renderer();

// Creates the main window, starts the dispatcher (which runs the start-up
// hook), and runs the event loop until the window closes or a stop signal
// comes: the page then gets "pagehide" (it sends its last edit), the calls
// it sends are handled, and the run ends (finish_run); returns the exit
// code then. Returns -1 when the window cannot be made (start headless instead).
int run_desktop_window(const context::AppContext& ctx, const std::string& key, SetupHook setup);

// A message box that says why the program does not start; returns once closed.
void show_start_message(const std::string& text);

}  // namespace brivane::host
