// The program's entry: command key, application context on its own thread,
// the start-up hook, the dispatcher thread, then the window or the loopback host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host.hpp"

namespace brivane::host {

struct RunOptions {
  bool no_window = false;
  std::optional<std::uint16_t> port;  // loopback host port
  bool version = false;
};

// Reads --no-window, --port N and --version; nothing on a bad argument (message in error).
std::optional<RunOptions> parse_run_options(const std::vector<std::string>& args, std::string* error);

// Runs the program. Returns only on a failed start (exit code 101, after the
// message); otherwise the process ends with the event loop, without running
// static destructors, since background threads are still running.
int run(int argc, char** argv, SetupHook setup);

}  // namespace brivane::host
