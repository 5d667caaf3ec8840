/*
 * Checks the permission tables built into the program and the decisions taken from them. The
 * manifests list what each group of host commands can allow or deny; resolving them gives grants
 * keyed by command, and check_call looks a call up there by command, window label and whether the
 * page is local. Both tables are built once, on first use, and shared as constants, so the tests
 * can run in any order. The exact counts are deliberate: a permission added or lost anywhere makes
 * them fail. The last tests cover label patterns and the application context, which carries the
 * same grants.
 */
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "context/permissions.hpp"

using namespace brivane::context;

namespace {

// A static inside the function is built at the first call, so nothing depends on the order in
// which globals are initialised.
const ManifestMap& manifests() {
  static const ManifestMap m = build_permission_manifests();
  return m;
}
const ResolvedPermissions& grants() {
  static const ResolvedPermissions r = build_resolved_permissions(manifests());
  return r;
}
// The one label fills both label fields of the call site. The defaults describe the ordinary
// caller, a local page in the main window, so a test names only what differs.
CheckOutcome check(std::string_view command, std::string_view window = "main", bool local = true) {
  return check_call(grants(), command, CallSite{window, window, local});
}

}  // namespace

TEST(PermissionManifests, CountsOfTheTwelveManifests) {
  const auto& m = manifests();
  ASSERT_EQ(m.size(), 12u);
  std::vector<std::string> names;
  for (const auto& [name, _] : m) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                             "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                                             "updater"}));
  std::size_t permissions = 0, allows = 0, denies = 0;
  std::set<std::string> commands;
  for (const auto& [name, manifest] : m) {
    ASSERT_TRUE(manifest.default_set.has_value()) << name;
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(manifest.sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    for (const auto& [id, p] : manifest.permissions) {
      ++permissions;
      EXPECT_FALSE(p.description.has_value());
      // Each permission names exactly one command, on one side only. That is what lets the next
      // line sort it by looking at `allow` alone, and why 174 + 174 gives 348.
      EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << id;
      (p.allow.empty() ? denies : allows) += 1;
      for (const auto& c : p.allow) commands.insert(command_key(manifest_group(name), c));
    }
  }
  EXPECT_EQ(permissions, 348u);
  EXPECT_EQ(allows, 174u);
  EXPECT_EQ(denies, 174u);
  // Fewer than the 174 allowing permissions because keys are shared: dialog's ask, confirm and
  // message all lead to the one message key, which takes off two.
  EXPECT_EQ(commands.size(), 172u);

  // These add up to 348. "core" has no permission of its own; its default set draws on the other
  // core manifests.
  const std::pair<const char*, std::size_t> per_manifest[] = {
      {"core:app", 32}, {"core:event", 8},  {"core:image", 10},  {"core:menu", 44},  {"core:path", 16},
      {"core:resources", 2}, {"core:tray", 24}, {"core:webview", 36}, {"core:window", 158}, {"dialog", 10},
      {"updater", 8}, {"core", 0}};
  for (const auto& [name, count] : per_manifest) EXPECT_EQ(m.at(name).permissions.size(), count) << name;
}

TEST(PermissionManifests, ResolutionOfSets) {
  const auto core = resolve_reference(manifests(), "core", "core:default");
  EXPECT_EQ(core.allowed.size(), 92u);
  EXPECT_TRUE(core.denied.empty());
  std::map<std::string, std::size_t> per_group;
  // Cuts the group out of a key: "plugin:" is 7 characters, so in "plugin:window|close" the bar is
  // at 13 and the 13 - 7 = 6 characters from position 7 are "window".
  for (const auto& key : core.allowed) per_group[key.substr(7, key.find('|') - 7)]++;
  EXPECT_EQ(per_group, (std::map<std::string, std::size_t>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                           {"path", 8}, {"resources", 1}, {"tray", 12},
                                                           {"webview", 4}, {"window", 28}}));
  // Dialog's ask and confirm act on message; no key for a confirm or ask command.
  EXPECT_EQ(resolve_reference(manifests(), "dialog", "allow-confirm").allowed,
            std::set<std::string>{"plugin:dialog|message"});
  EXPECT_EQ(resolve_reference(manifests(), "dialog", "allow-ask").allowed,
            std::set<std::string>{"plugin:dialog|message"});
  EXPECT_EQ(resolve_reference(manifests(), "dialog", "deny-ask").denied,
            std::set<std::string>{"plugin:dialog|message"});
  // A bare member stays in its own manifest; a shared name stays in its group.
  EXPECT_EQ(resolve_reference(manifests(), "core:image", "allow-new").allowed,
            std::set<std::string>{"plugin:image|new"});
  // The same permission name could exist in several manifests; the one given first decides the
  // group. The dashes of the name become underscores in the command.
  EXPECT_EQ(resolve_reference(manifests(), "core:tray", "allow-set-title").allowed,
            std::set<std::string>{"plugin:tray|set_title"});
  EXPECT_EQ(resolve_reference(manifests(), "updater", "default").allowed.size(), 4u);
  EXPECT_EQ(resolve_reference(manifests(), "dialog", "default").allowed.size(), 3u);
  // A reference to an unknown manifest resolves to nothing and raises no error.
  EXPECT_TRUE(resolve_reference(manifests(), "core", "core:nothing:default").allowed.empty());
}

TEST(ResolvedPermissions, NinetyFourKeysNinetyFiveGrants) {
  const auto& g = grants();
  EXPECT_EQ(g.granted.size(), 94u);
  std::size_t total = 0;
  for (const auto& [key, list] : g.granted) {
    total += list.size();
    for (const auto& grant : list) {
      EXPECT_TRUE(grant.local);
      // Must stop the test here if it fails, as the next line reads element 0.
      ASSERT_EQ(grant.window_patterns.size(), 1u);
      EXPECT_EQ(grant.window_patterns[0].text(), "main");
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope_ref.has_value());
    }
  }
  // One more than the keys, because a single command is granted twice, as the next line shows.
  // Both grants are kept, not merged.
  EXPECT_EQ(total, 95u);
  EXPECT_EQ(g.granted.at("plugin:window|is_fullscreen").size(), 2u);
  EXPECT_TRUE(g.refused.empty());
  EXPECT_TRUE(g.command_scopes.empty());
  EXPECT_TRUE(g.group_scopes.empty());
  EXPECT_FALSE(g.check_own_commands);
}

TEST(ResolvedPermissions, CheckOfCalls) {
  struct Case {
    const char* command;
    const char* window;
    bool local;
    CheckOutcome expected;
  };
  // A command starting with exactly "plugin:" needs a grant under its full key, so a wrong case, a
  // trailing space or a colon in place of the bar is refused. Any other name passes from a local
  // page, even an unknown one, and is refused from any other page. The window label must match as
  // a whole: "mainx" is not "main".
  const Case cases[] = {
      {"plugin:window|is_fullscreen", "main", true, CheckOutcome::Allowed},
      {"plugin:window|set_fullscreen", "main", true, CheckOutcome::Allowed},
      {"plugin:window|set_title", "main", true, CheckOutcome::Allowed},
      {"plugin:app|version", "main", true, CheckOutcome::Allowed},
      {"plugin:event|listen", "main", true, CheckOutcome::Allowed},
      {"plugin:event|unlisten", "main", true, CheckOutcome::Allowed},
      {"plugin:tray|set_title", "main", true, CheckOutcome::Allowed},
      {"plugin:app|host_version", "main", true, CheckOutcome::Allowed},
      // Not granted.
      {"plugin:window|close", "main", true, CheckOutcome::Refused},
      {"plugin:window|maximize", "main", true, CheckOutcome::Refused},
      {"plugin:dialog|open", "main", true, CheckOutcome::Refused},
      {"plugin:dialog|message", "main", true, CheckOutcome::Refused},
      {"plugin:dialog|confirm", "main", true, CheckOutcome::Refused},
      {"plugin:updater|check", "main", true, CheckOutcome::Refused},
      {"plugin:app|exit", "main", true, CheckOutcome::Refused},
      // Near misses: case, group, spelling.
      {"plugin:window|Set_title", "main", true, CheckOutcome::Refused},
      {"plugin:Window|set_title", "main", true, CheckOutcome::Refused},
      {"PLUGIN:window|set_title", "main", true, CheckOutcome::Allowed},  // not a host command: goes to the dispatcher
      {"plugin:menu|set_title", "main", true, CheckOutcome::Refused},
      {"plugin:window|set_title ", "main", true, CheckOutcome::Refused},
      {"plugin:window:set_title", "main", true, CheckOutcome::Refused},
      {"plugin:webview|new", "main", true, CheckOutcome::Refused},
      // Another window, or a page we do not serve.
      {"plugin:window|set_title", "other", true, CheckOutcome::Refused},
      {"plugin:window|set_title", "mainx", true, CheckOutcome::Refused},
      {"plugin:window|set_title", "main", false, CheckOutcome::Refused},
      // The program's own commands need no entry from the embedded page.
      {"get_status", "main", true, CheckOutcome::Allowed},
      {"set_show", "main", true, CheckOutcome::Allowed},
      {"no_such_command", "main", true, CheckOutcome::Allowed},
      {"get_status", "main", false, CheckOutcome::Refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check(c.command, c.window, c.local), c.expected) << c.command << " from " << c.window;
  EXPECT_EQ(acl_refusal("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

TEST(LabelPatterns, Globs) {
  // A pattern covers the whole label and minds case. A star stands for any run of characters, even
  // none, so "*" matches an empty label; a question mark stands for exactly one, so "m?in" needs
  // four characters and "mn" fails.
  EXPECT_TRUE(LabelPattern("main").matches("main"));
  EXPECT_FALSE(LabelPattern("main").matches("Main"));
  EXPECT_TRUE(LabelPattern("ma*").matches("main"));
  EXPECT_TRUE(LabelPattern("m?in").matches("main"));
  EXPECT_FALSE(LabelPattern("m?in").matches("mn"));
  EXPECT_TRUE(LabelPattern("*").matches(""));
}

TEST(AppContextTest, IdentityAndWindow) {
  // An empty asset table is enough: nothing checked here depends on the page's files.
  AppContext ctx = build_generated_context(AssetTable{});
  EXPECT_STREQ(kProductName, "Brivane DMX");
  EXPECT_EQ(ctx.config.version, BRIVANE_VERSION);
  EXPECT_EQ(std::string_view(kIdentifier).size(), 19u);
  EXPECT_STREQ(kMainWindowLabel, "main");
  // Stops the test before main_window() is used if the window list is not as expected.
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.main_window();
  EXPECT_EQ(w.title, "Brivane DMX");
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 1200);
  EXPECT_EQ(w.min_height, 760);
  EXPECT_EQ(w.background.r, 8);
  EXPECT_EQ(w.background.b, 12);
  EXPECT_TRUE(w.resizable);
  // The same number as in the table resolved above, so the context carries the full grants and not
  // a subset.
  EXPECT_EQ(ctx.permissions.granted.size(), 94u);
}
