/*
 * Turns built-in lists of host commands into permissions, expands the references granted to the
 * main window, and decides whether a given call may run. Manifests are built first, each with
 * allow and deny permissions and a default set. Resolving follows sets down to single commands and
 * names each by a key of the form "plugin:group|command". The result maps these keys to grants,
 * and check_call looks up the incoming command under the same spelling, so command_key and the
 * callers' command names must agree.
 */
#include "context/permissions.hpp"

#include <algorithm>
#include <array>

namespace brivane::context {
namespace {

// One group before expansion. An empty default_members list makes the default set allow every
// command of the group, so a command added to such a group is granted along with that set.
struct ManifestData {
  std::string_view name;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_members;  // in stored order
};

// The host's command groups. Every command has an allow- and a deny-
// permission; the dialog group adds ask and confirm, which act on message.
const std::vector<ManifestData>& manifest_data() {
  // Built on the first call and kept until the program ends, so the views held in it and the
  // returned reference stay valid.
  static const std::vector<ManifestData> data = {
      {"core", {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
        "host_version", "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
        "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "version"},
       {"allow-version", "allow-name", "allow-host-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"},
       {}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
        "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
        "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
        "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top",
        "set_background_color", "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
        "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
        "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor",
        "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
        "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
        "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
        "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
        "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
       {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
        "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
        "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
        "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
        "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
        "allow-scene-identifier", "allow-internal-toggle-maximize"}},
      {"dialog", {"message", "open", "save"}, {"allow-message", "allow-save", "allow-open"}},
      {"updater", {"check", "download", "download_and_install", "install"}, {}},
  };
  return data;
}

// Permission identifiers use hyphens while commands keep their underscores: "set_title" becomes
// "set-title" in "allow-set-title".
std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Suffix and command are separate so that a permission can carry another name than its command.
// Because emplace keeps an existing entry, the first permission under an identifier wins.
void add_pair(PermissionManifest& m, std::string_view suffix, std::string_view command) {
  Permission allow{"allow-" + std::string(suffix), std::nullopt, {std::string(command)}, {}};
  Permission deny{"deny-" + std::string(suffix), std::nullopt, {}, {std::string(command)}};
  m.permissions.emplace(allow.identifier, allow);
  m.permissions.emplace(deny.identifier, deny);
}

// Adds to out the command keys that a reference leads to. "core:default" goes to the set in
// "core", its member "core:window:default" to the set in "core:window", and that set's
// "allow-title" to the key "plugin:window|title". Unknown manifests and identifiers add nothing
// and raise no error.
void resolve_into(const ManifestMap& manifests, std::string_view from, std::string_view reference,
                  Resolution& out, int depth) {
  if (depth > 16) return;  // sets never nest this deep; guards a cycle
  std::string manifest_name(from);
  std::string id(reference);
  // The last colon separates manifest from identifier, since manifest names can contain one:
  // "core:window:allow-set-title" gives "core:window" and "allow-set-title". Without a colon, the
  // name belongs to the manifest that mentions it.
  if (auto colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifest_name = std::string(reference.substr(0, colon));
    id = std::string(reference.substr(colon + 1));
  }
  auto m = manifests.find(manifest_name);
  if (m == manifests.end()) return;
  const PermissionManifest& manifest = m->second;
  const std::string group = manifest_group(manifest_name);
  // Single permissions are looked up before sets, so a permission hides a set with the same
  // identifier.
  if (auto p = manifest.permissions.find(id); p != manifest.permissions.end()) {
    for (const auto& c : p->second.allow) out.allowed.insert(command_key(group, c));
    for (const auto& c : p->second.deny) out.denied.insert(command_key(group, c));
    return;
  }
  const PermissionSet* set = nullptr;
  if (manifest.default_set && manifest.default_set->identifier == id) set = &*manifest.default_set;
  // The default set takes precedence over a named set with the same identifier.
  if (auto s = manifest.sets.find(id); !set && s != manifest.sets.end()) set = &s->second;
  if (!set) return;
  // Passing manifest_name rather than from lets short member names such as "allow-title" resolve
  // inside the manifest that owns the set.
  for (const auto& member : set->members) resolve_into(manifests, manifest_name, member, out, depth + 1);
}

// Matches without recursion by remembering the last star and how much text it has taken. For
// "ma*n" and "main", the star first takes nothing, then "n" fails against "i", so the star takes
// "i" and "n" matches. Comparison is by byte, so '?' stands for one byte, not one multi-byte
// character.
bool glob_match(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star starts out taking no text; mark is where the text after it begins.
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      // On a mismatch, the star takes one more byte and the pattern resumes just after it. Since
      // mark only grows, the loop ends.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Pattern characters still left after trailing stars mean that the text was too short.
  return pi == p.size();
}

// The origin must agree first; after that, one matching webview or window pattern is enough. A
// grant without patterns matches nothing.
bool grant_matches(const CommandGrant& g, const CallSite& site) {
  if (g.local != site.local) return false;  // remote grants never occur here
  for (const auto& w : g.webview_patterns)
    if (w.matches(site.webview_label)) return true;
  for (const auto& w : g.window_patterns)
    if (w.matches(site.window_label)) return true;
  return false;
}

}  // namespace

bool LabelPattern::matches(std::string_view label) const { return glob_match(pattern_, label); }

// Removes the "core:" prefix, so "core:window" becomes "window". Plain "core" and names such as
// "dialog" stay as they are.
std::string manifest_group(std::string_view manifest) {
  if (manifest.starts_with("core:")) return std::string(manifest.substr(5));
  return std::string(manifest);
}

// The spelling must stay exactly this, for example "plugin:window|set_title", because grants are
// stored and looked up by the whole string.
std::string command_key(std::string_view group, std::string_view command) {
  std::string key = "plugin:";
  key += group;
  key += '|';
  key += command;
  return key;
}

// Builds one manifest per group, keyed by its full name, such as "core:window". resolve_reference
// needs that full name, while the command keys use the shortened group.
ManifestMap build_permission_manifests() {
  ManifestMap out;
  for (const auto& d : manifest_data()) {
    PermissionManifest m;
    for (auto c : d.commands) add_pair(m, hyphenated(c), c);
    // Gives "allow-ask" and "allow-confirm", with their deny counterparts, all of which act on the
    // command "message". They are not part of the default set, whose members are listed
    // explicitly.
    if (d.name == "dialog") {
      add_pair(m, "ask", "message");
      add_pair(m, "confirm", "message");
    }
    PermissionSet def{"default", "", {}};
    if (d.default_members.empty()) {
      for (auto c : d.commands) def.members.push_back("allow-" + hyphenated(c));
    } else {
      for (auto member : d.default_members) def.members.emplace_back(member);
    }
    m.default_set = std::move(def);
    out.emplace(std::string(d.name), std::move(m));
  }
  return out;
}

// Starts from an empty result at depth 0. The from argument matters only for a reference without a
// colon.
Resolution resolve_reference(const ManifestMap& manifests, std::string_view from, std::string_view reference) {
  Resolution out;
  resolve_into(manifests, from, reference, out, 0);
  return out;
}

// Needs a "core" manifest with a default set: at() throws if the manifest is missing, and the set
// is dereferenced directly.
ResolvedPermissions build_resolved_permissions(const ManifestMap& manifests) {
  // One grant to window "main" naming these; each allowing permission adds a
  // grant to its command's key (is_fullscreen is allowed twice).
  static constexpr std::array<std::string_view, 4> kGranted = {
      "core:default", "core:window:allow-set-fullscreen", "core:window:allow-set-title",
      "core:window:allow-is-fullscreen"};
  ResolvedPermissions out;
  // Within one resolution a key contributes one grant; separate calls append further grants to the
  // same key. A duplicate does no harm, since check_call stops at the first match.
  auto add_grants = [&](const Resolution& r) {
    for (const auto& key : r.allowed) {
      CommandGrant g;
      g.window_patterns.emplace_back("main");
      out.granted[key].push_back(std::move(g));
    }
  };
  for (auto ref : kGranted) {
    if (ref == "core:default") {
      // Each default set's permissions contribute separately, so resolve per member.
      const auto& core = manifests.at("core");
      for (const auto& member : core.default_set->members) add_grants(resolve_reference(manifests, "core", member));
    } else {
      add_grants(resolve_reference(manifests, "core", ref));
    }
  }
  return out;
}

// Local calls to the program's own commands pass at once unless check_own_commands is set.
// Everything else needs a matching grant, so an unknown command, or a known one called from
// another window, is refused.
CheckOutcome check_call(const ResolvedPermissions& permissions, std::string_view command, const CallSite& site) {
  if (!is_host_command(command) && !permissions.check_own_commands && site.local) return CheckOutcome::Allowed;
  const std::string key(command);
  // Refusals are searched before grants, so a matching refusal wins over a grant for the same
  // command. A refusal made for another call site does not block this one.
  if (auto r = permissions.refused.find(key); r != permissions.refused.end())
    for (const auto& g : r->second)
      if (grant_matches(g, site)) return CheckOutcome::Refused;
  auto a = permissions.granted.find(key);
  if (a == permissions.granted.end()) return CheckOutcome::Refused;
  for (const auto& g : a->second)
    if (grant_matches(g, site)) return CheckOutcome::Allowed;
  return CheckOutcome::Refused;
}

// Only builds the message text; the decision itself comes from check_call.
std::string acl_refusal(std::string_view command) {
  std::string out = "Command ";
  out += command;
  out += " not allowed by ACL";
  return out;
}

}  // namespace brivane::context
