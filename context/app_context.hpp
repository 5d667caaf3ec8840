// The configuration compiled into the program: identity, version, the main
// window, the page's files and the permission tables. Built once at start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/assets.hpp"
#include "context/permissions.hpp"
#include "json/json.hpp"

namespace brivane::context {

inline constexpr const char* kProductName = "Brivane DMX";
inline constexpr const char* kVersion = "0.2.0";
// Reverse-domain name: names the per-user data folder and the web data folder.
inline constexpr const char* kIdentifier = "fr.brivaneevent.dmx";
inline constexpr const char* kMainWindowLabel = "main";

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct WindowSettings {
  std::string label = kMainWindowLabel;
  std::string url = "index.html";  // served as "/index.html"
  std::string title = kProductName;
  double width = 1440, height = 900;          // logical pixels
  double min_width = 1200, min_height = 760;  // logical pixels
  Rgba background{8, 8, 12, 255};
  bool drag_drop_handled_by_host = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, fullscreen = false, maximized = false, visible = true, focus = true;
  bool zoom_hotkeys = false, devtools = false, incognito = false;
};

struct SecuritySettings {
  std::optional<std::string> csp;  // none
  bool freeze_prototype = false;
  bool isolation = false;
  bool asset_protocol = false;  // no local files served to the page
  bool global_host_api = false;
};

struct AppConfig {
  std::string product_name = kProductName;
  std::string version = kVersion;
  std::string identifier = kIdentifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  json::Json plugins = json::Json::object();  // one object per plugin name
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};
// Strict major.minor.patch[-pre][+build]; nothing when it does not parse.
std::optional<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name = kProductName;
  SemVer version;
  std::string authors;
  std::string description = "Brivane DMX : le logiciel lumière de la sono Brivane Event";
  std::string crate_name = "brivane-dmx";
};

struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::optional<WindowIcon> default_icon;  // none on this platform: the system's own
  AssetStore assets;
  ManifestMap manifests;
  ResolvedPermissions permissions;

  const WindowSettings& main_window() const { return config.windows.front(); }
};

// Throws when the context cannot be made (a version that does not parse).
AppContext build_generated_context(const AssetTable& assets);

}  // namespace brivane::context
