// Which host commands the page may call: the permission definitions of the
// host's command groups and the grants resolved from them for the main window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace brivane::context {

struct Permission {
  std::string identifier;
  std::optional<std::string> description;  // never set: nothing here is user-facing
  std::vector<std::string> allow;          // command names
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;           // always empty
  std::vector<std::string> members;  // "allow-x" in the same manifest, or "manifest:identifier"
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;  // further sets: none
  std::optional<json::Json> global_scope_schema;
};

// Manifest name ("core", "core:window", "dialog", ...) to its definitions.
using ManifestMap = std::map<std::string, PermissionManifest>;

// Builds the twelve manifests, the same every time.
ManifestMap build_permission_manifests();

// The group of a manifest in command keys: "core:window" -> "window", "dialog" -> "dialog".
std::string manifest_group(std::string_view manifest);

// The key under which the page calls a command: "plugin:window|set_title".
std::string command_key(std::string_view group, std::string_view command);

struct Resolution {
  std::set<std::string> allowed;  // command keys
  std::set<std::string> denied;
};

// Resolves a permission or set reference as seen from manifest `from`: a bare
// identifier names an entry of `from`, a qualified one ("core:window:default",
// split at its last colon) an entry of the named manifest. An unknown
// reference contributes nothing.
Resolution resolve_reference(const ManifestMap& manifests, std::string_view from, std::string_view reference);

// A pattern on a window or web-view label: '*' any run, '?' one character.
class LabelPattern {
 public:
  explicit LabelPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  bool matches(std::string_view label) const;
  const std::string& text() const { return pattern_; }

 private:
  std::string pattern_;
};

struct CommandGrant {
  bool local = true;               // calls from the pages served from the embedded assets
  std::string remote_url_pattern;  // when not local: unused here
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<std::uint64_t> scope_ref;
};

struct ResolvedPermissions {
  std::map<std::string, std::vector<CommandGrant>> granted;
  std::map<std::string, std::vector<CommandGrant>> refused;
  std::map<std::uint64_t, json::Json> command_scopes;
  std::map<std::string, json::Json> group_scopes;
  bool check_own_commands = false;
};

// The grants of the main window: core:default plus window allow-set-fullscreen,
// allow-set-title and allow-is-fullscreen, each a local grant for "main".
ResolvedPermissions build_resolved_permissions(const ManifestMap& manifests);

struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = true;  // the call comes from our own embedded page
};

enum class CheckOutcome { Allowed, Refused };

// The check of every call. Host commands ("plugin:...") need a grant that
// matches the call site; the program's own commands pass when they come from
// the embedded page (and check_own_commands is off).
CheckOutcome check_call(const ResolvedPermissions& permissions, std::string_view command, const CallSite& site);

// "Command {command} not allowed by ACL".
std::string acl_refusal(std::string_view command);

inline bool is_host_command(std::string_view command) { return command.starts_with("plugin:"); }

}  // namespace brivane::context
