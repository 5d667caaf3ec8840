// The configuration compiled into the program: identity, version, the main
// window, the page's files and the permission grants. Built once at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/assets.hpp"
#include "context/permissions.hpp"

#ifndef BRIVANE_VERSION
#error "BRIVANE_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace brivane::context {

inline constexpr const char* kProductName = "Brivane DMX";
// From the project's version in CMakeLists.txt.
inline constexpr const char* kVersion = BRIVANE_VERSION;
// Reverse-domain name: names the per-user data folder and the web data folder.
inline constexpr const char* kIdentifier = "fr.brivaneevent.dmx";
inline constexpr const char* kMainWindowLabel = "main";

struct Rgba {
  std::uint8_t r, g, b, a;
};

// The main window's settings that the host applies when it creates it; the
// rest of its behaviour is the host's own.
struct WindowSettings {
  std::string title = kProductName;
  double width = 1440, height = 900;          // logical pixels
  double min_width = 1200, min_height = 760;  // logical pixels
  Rgba background{8, 8, 12, 255};
  bool resizable = true;
};

struct AppConfig {
  std::string version = kVersion;
  std::vector<WindowSettings> windows;
};

struct AppContext {
  AppConfig config;
  AssetStore assets;
  ResolvedPermissions permissions;

  const WindowSettings& main_window() const { return config.windows.front(); }
};

AppContext build_generated_context(const AssetTable& assets);

}  // namespace brivane::context
