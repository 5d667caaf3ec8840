// The desktop window under a virtual display: it opens, loads the page from
// the embedded files, and the page's commands reach the dispatcher.
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "host/gl_policy.hpp"
#include "host/gtk_file_dialog.hpp"
#include "host/window.hpp"
#include "host/window_geometry.hpp"

// The web view composites on the GPU only where there is one: a software
// OpenGL, or none, keeps the page off the GPU path.
TEST(WindowCompositing, OnlyARealGpuComposites) {
  using brivane::host::Compositing;
  struct Case {
    const char* libgl_always_software;
    std::optional<std::string> renderer;
    Compositing expected;
  };
  const Case cases[] = {
      {nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Off},
      {nullptr, "softpipe", Compositing::Off},
      {nullptr, "Software Rasterizer", Compositing::Off},
      {nullptr, "zink (llvmpipe (LLVM 15.0.6, 256 bits))", Compositing::Off},
      {nullptr, "Google SwiftShader", Compositing::Off},
      {nullptr, "D3D12 (Microsoft Basic Render Driver)", Compositing::Off},
      {nullptr, std::nullopt, Compositing::Off},  // no OpenGL at all
      {nullptr, "", Compositing::Off},
      {nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Gpu},
      {nullptr, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Compositing::Gpu},
      {nullptr, "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::Gpu},
      {"1", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Off},
      {"true", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::Off},
      {"0", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::Gpu},
      {"false", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::Gpu},
      {"0", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Off},
  };
  for (const Case& c : cases) {
    brivane::host::GlFindings found;
    found.software_asked = brivane::host::asks_software_gl(c.libgl_always_software);
    found.renderer = c.renderer;
    EXPECT_EQ(brivane::host::choose_compositing(found), c.expected)
        << (c.libgl_always_software ? c.libgl_always_software : "(unset)") << " / "
        << c.renderer.value_or("(no OpenGL)");
  }
}

// The window opens inside the screen's work area: a laptop's 1366 × 768 cuts
// both the opening size and the floor, a large screen keeps them.
TEST(WindowGeometry, TheWindowFitsTheWorkArea) {
  using brivane::host::fit_to_work_area;
  using brivane::host::WindowSize;
  struct Case {
    int area_width, area_height;
    WindowSize expected;
  };
  const WindowSize asked{1440, 900, 1200, 760};
  const Case cases[] = {
      {1920, 1040, {1440, 900, 1200, 760}},
      {1440, 900, {1440, 900, 1200, 760}},
      {1366, 728, {1366, 728, 1200, 728}},   // 1366 × 768 less a 40 px panel
      {1024, 600, {1024, 600, 1024, 600}},
      {0, 0, {1440, 900, 1200, 760}},        // unknown: as asked
  };
  for (const Case& c : cases) {
    const WindowSize got = fit_to_work_area(asked, c.area_width, c.area_height);
    EXPECT_EQ(got.width, c.expected.width) << c.area_width << "x" << c.area_height;
    EXPECT_EQ(got.height, c.expected.height) << c.area_width << "x" << c.area_height;
    EXPECT_EQ(got.min_width, c.expected.min_width) << c.area_width << "x" << c.area_height;
    EXPECT_EQ(got.min_height, c.expected.min_height) << c.area_width << "x" << c.area_height;
  }
}

#ifdef BRIVANE_HAVE_WEBKIT

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <unordered_set>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "json/json.hpp"
#include "support/program_run.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

// GTK and WebKit keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libwebkit2gtk\nleak:libjavascriptcoregtk\nleak:libglib-2.0\n"
         "leak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libX11\n"
         "leak:libharfbuzz\nleak:libEGL\nleak:libgbm\nleak:libatk\nleak:libatspi\nleak:libsoup\nleak:libdbus-1\n";
}

using namespace brivane;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>essai</title>
<script>
(async () => {
  const I = window.__BRIVANE_INTERNALS__;
  const r = { nativeWindow: I.nativeWindow };
  try { r.ping = await I.invoke('ping', { a: 1 }); } catch (e) { r.pingError = String(e); }
  r.version = await I.invoke('plugin:app|version').catch((e) => 'erreur ' + e);
  r.acl = await I.invoke('plugin:window|close', { label: 'main' }).then(() => 'permis', (e) => e);
  await I.invoke('plugin:window|set_title', { label: 'main', value: 'Titre essai' });
  r.bytes = Array.from(await I.invoke('bytes'));
  r.confirm = await window.confirm('Vraiment ?').then(() => 'permis', (e) => e);
  const stranger = window.webkit.messageHandlers.brivane.postMessage({ key: 'pas-la-cle', call: JSON.stringify({ cmd: 'intrus', args: {} }) });
  r.stranger = await Promise.race([stranger.then((v) => (typeof v === 'string' ? 'réponse de commande' : 'vide'), () => 'rejet'), new Promise((ok) => setTimeout(() => ok('sans réponse'), 500))]);
  // Navigation away from our origin is refused; the page stays.
  location.assign('file:///etc/hostname');
  await new Promise((ok) => setTimeout(ok, 300));
  location.assign('https://example.invalid/');
  await new Promise((ok) => setTimeout(ok, 300));
  r.opened = window.open('https://example.invalid/') === null;
  r.stayed = location.href;
  await I.invoke('report', r);
})();
</script></head><body>essai</body></html>
)HTML";

struct Xvfb {
  pid_t pid = -1;
  std::string display;
  // screen: WIDTHxHEIGHTxDEPTH; options: the server's own, such as "-extension GLX".
  bool start(const std::string& screen = "1600x1000x24", const std::vector<std::string>& options = {}) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-screen", "0", screen});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    while (poll(&p, 1, 15000) > 0) {
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }
  ~Xvfb() { stop(); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
};

struct TestTable {
  std::vector<std::string> paths, stored;
  std::vector<context::AssetEntry> entries;
  context::PerfectHash ph;
  explicit TestTable(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& f : files) paths.push_back(f.first);
    ph = *context::build_perfect_hash(paths, 1);
    std::vector<std::string> ordered;
    for (std::size_t i = 0; i < files.size(); ++i) {
      ordered.push_back(paths[ph.order[i]]);
      stored.push_back(context::brotli_compress(files[ph.order[i]].second, 5));
    }
    paths = ordered;
    for (std::size_t i = 0; i < files.size(); ++i) entries.push_back({paths[i], stored[i]});
  }
  context::AssetTable table() const { return {entries, ph.displacements, ph.key, {}}; }
};

struct Seen {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::optional<json::Json> report;
  bool setup_ran = false;
  LiveSink live;
};
Seen seen;

// Shows the page in the desktop window until it calls "report".
void show_until_report(const std::vector<std::pair<std::string, std::string>>& files) {
  // Both live as long as the window, which lives until the process ends.
  static std::vector<std::unique_ptr<TestTable>> tables;
  static std::vector<std::unique_ptr<context::AppContext>> contexts;
  tables.push_back(std::make_unique<TestTable>(files));
  contexts.push_back(std::make_unique<context::AppContext>(context::build_generated_context(tables.back()->table())));
  context::AppContext* ctx = contexts.back().get();
  {
    std::lock_guard lock(seen.mutex);
    seen.calls.clear();
    seen.report.reset();
  }
  host::SetupHook setup = [](const host::HostServices& services) -> CommandDispatch {
    EXPECT_TRUE(services.file_dialog);
    EXPECT_TRUE(services.data_folder);
    {
      std::lock_guard lock(seen.mutex);
      seen.setup_ran = true;
      seen.live = services.live;
    }
    services.live(2, 5, 1);
    return [](const std::string& name, const json::Json& args) {
      std::lock_guard lock(seen.mutex);
      seen.calls.push_back(name + " " + json::dump_compact(args));
      if (name == "ping") return CommandResult::value("{\"x\":2}");
      if (name == "bytes") return CommandResult::bytes(std::string("\x01\x02", 2));
      // Keys out of order and a number as no writer would write it.
      if (name == "ordered") return CommandResult::value(R"({"b":1,"a":[1.50,{"d":2,"c":"é"}]})");
      if (name == "fails") return CommandResult::error("Ça ne va pas");
      if (name == "move") seen.live(3, 7, 4);
      if (name == "close_me") {
        // As the window's close button does.
        g_idle_add([](gpointer) -> gboolean {
          GList* tops = gtk_window_list_toplevels();
          for (GList* l = tops; l; l = l->next) {
            const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
            if (t && std::string(t) == "Fermeture essai") gtk_window_close(GTK_WINDOW(l->data));
          }
          g_list_free(tops);
          return G_SOURCE_REMOVE;
        }, nullptr);
      }
      if (name == "signal_me") ::kill(::getpid(), SIGTERM);  // as `kill` from a terminal does
      if (name == "report") {
        seen.report = args;
        g_idle_add([](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        }, nullptr);
      }
      return CommandResult::value("null");
    };
  };
  g_timeout_add_seconds(90, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the page never reported";
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  ASSERT_EQ(host::run_desktop_window(*ctx, "abcdefghij0123456789", setup), 0);
}

// The variables by which a user or a driver steers OpenGL, GDK's use of it
// and WebKit's compositing: none of them is set where the window is tried,
// as on a machine where nobody set anything.
bool steers_opengl(std::string_view variable) {
  static constexpr std::string_view kPrefixes[] = {"LIBGL_", "GDK_GL", "GDK_DEBUG", "WEBKIT_", "MESA_",
                                                   "GALLIUM_", "__GLX_", "__EGL_", "EGL_"};
  for (std::string_view p : kPrefixes)
    if (variable.starts_with(p)) return true;
  return false;
}

void unset_opengl_variables() {
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    const std::string_view name = v.substr(0, v.find('='));
    if (steers_opengl(name)) names.emplace_back(name);
  }
  for (const auto& n : names) unsetenv(n.c_str());
}

// One virtual display for the whole process: GTK opens it once.
bool start_display() {
  static Xvfb* x = nullptr;
  if (x) return host::desktop_window_available();
  x = new Xvfb;
  if (!x->start()) return false;
  std::atexit([] { x->stop(); });
  setenv("DISPLAY", x->display.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);  // no session bus here
  unsetenv("WAYLAND_DISPLAY");
  unset_opengl_variables();
  static char home_template[] = "/tmp/brivane-window-XXXXXX";
  if (!mkdtemp(home_template)) return false;
  setenv("HOME", home_template, 1);
  unsetenv("XDG_DATA_HOME");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(home_template, ec);
  });
  return host::desktop_window_available();
}

}  // namespace

TEST(DesktopWindow, OpensLoadsThePageAndItsCommandsReachTheDispatcher) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  show_until_report({{"/index.html", kPage}});

  std::lock_guard lock(seen.mutex);
  EXPECT_TRUE(seen.setup_ran);
  ASSERT_TRUE(seen.report) << "calls: " << seen.calls.size();
  const json::Json& r = *seen.report;
  EXPECT_EQ(r.value("ping", json::Json()), json::Json({{"x", 2}})) << r.dump();
  EXPECT_EQ(r.value("version", ""), BRIVANE_VERSION);
  // The page learns it has native dialogs and a full screen of its own.
  EXPECT_EQ(r.value("nativeWindow", json::Json()), json::Json(true)) << r.dump();
  EXPECT_EQ(r.value("acl", ""), "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(r.value("bytes", json::Json()), json::Json::array({1, 2}));
  EXPECT_EQ(r.value("stayed", ""), "brivane://localhost/index.html");
  EXPECT_EQ(r.value("opened", false), true);
  EXPECT_EQ(r.value("confirm", ""), "Command plugin:dialog|confirm not allowed by ACL");
  // Dropped by the host: the channel settles empty (or never), with no command reply.
  EXPECT_NE(r.value("stranger", "réponse de commande"), "réponse de commande") << r.dump();
  ASSERT_GE(seen.calls.size(), 3u);
  EXPECT_EQ(seen.calls[0], "ping {\"a\":1}");
  // The refused host command never reached the dispatcher.
  for (const auto& c : seen.calls) {
    EXPECT_FALSE(c.starts_with("plugin:")) << c;
    EXPECT_FALSE(c.starts_with("intrus")) << c;
  }

  GtkWindow* main_window = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
    if (t && std::string(t) == "Titre essai") main_window = GTK_WINDOW(l->data);
  }
  g_list_free(tops);
  ASSERT_NE(main_window, nullptr) << "the page's title reached the window";
  int w = 0, h = 0;
  gtk_window_get_size(main_window, &w, &h);
  EXPECT_EQ(w, 1440);
  EXPECT_EQ(h, 900);
  EXPECT_TRUE(gtk_window_get_resizable(main_window));
  // The web view paints the page's own background until the page does.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(main_window));
  ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(child));
  GdkRGBA bg{};
  webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(child), &bg);
  EXPECT_EQ(static_cast<int>(bg.red * 255 + 0.5), 8);
  EXPECT_EQ(static_cast<int>(bg.green * 255 + 0.5), 8);
  EXPECT_EQ(static_cast<int>(bg.blue * 255 + 0.5), 12);
  EXPECT_EQ(bg.alpha, 1.0);
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(child))));
  // The virtual display's OpenGL is a software one: the page stays off the GPU path.
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(child))),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child))), "brivane://localhost/index.html");
}

// A reply reaches the page as it came, never parsed and written again (its
// keys keep their order), and the live notices come over the window's event
// channel: one when the page listens, one when the versions move.
TEST(DesktopWindow, RepliesReachThePageAsTheyCameAndNoticesFollow) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  const std::string page = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
(async () => {
  const I = window.__BRIVANE_INTERNALS__;
  const r = {};
  r.ordered = JSON.stringify(await I.invoke('ordered'));
  r.failed = await I.invoke('fails').then(() => 'permis', (e) => e);
  r.bytes = Array.from(await I.invoke('bytes'));
  const notices = [];
  await I.listen('live-changed', (e) => notices.push(e.payload));
  const until = async (n) => {
    for (let i = 0; i < 400 && notices.length < n; i++) await new Promise((ok) => setTimeout(ok, 50));
  };
  await until(1);
  await I.invoke('move');
  await until(2);
  await new Promise((ok) => setTimeout(ok, 300));
  r.notices = notices;
  await I.invoke('report', r);
})();
</script></head><body>essai</body></html>)HTML";
  show_until_report({{"/index.html", page}});
  std::lock_guard lock(seen.mutex);
  ASSERT_TRUE(seen.report);
  const json::Json& r = *seen.report;
  EXPECT_EQ(r.value("ordered", ""), R"({"b":1,"a":[1.5,{"d":2,"c":"é"}]})") << r.dump();
  EXPECT_EQ(r.value("failed", ""), "Ça ne va pas");
  EXPECT_EQ(r.value("bytes", json::Json()), json::Json::array({1, 2}));
  EXPECT_EQ(r.value("notices", json::Json()),
            json::parse(R"([{"status":2,"output":5,"tubes":1},{"status":3,"output":7,"tubes":4}])").value())
      << r.dump();
}

// Closing the window: the page hears "pagehide" and its last call is
// handled before the loop ends.
TEST(DesktopWindow, ClosingLetsThePageSendItsLastEditFirst) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  const std::string page = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
(async () => {
  const I = window.__BRIVANE_INTERNALS__;
  await I.invoke('plugin:window|set_title', { label: 'main', value: 'Fermeture essai' });
  window.addEventListener('pagehide', () => { I.invoke('last_edit', { n: 7 }); });
  I.invoke('close_me');
})();
</script></head><body>essai</body></html>)HTML";
  show_until_report({{"/index.html", page}});
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"close_me {}", "last_edit {\"n\":7}"}));
}

// SIGTERM closes the window the same way: the page's last call first.
TEST(DesktopWindow, AStopSignalClosesAsTheWindowDoes) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  host::catch_stop_signals();
  const std::string page = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
(async () => {
  const I = window.__BRIVANE_INTERNALS__;
  window.addEventListener('pagehide', () => { I.invoke('last_edit', { n: 8 }); });
  I.invoke('signal_me');
})();
</script></head><body>essai</body></html>)HTML";
  show_until_report({{"/index.html", page}});
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"signal_me {}", "last_edit {\"n\":8}"}));
}

// A module script and a typeface from the page's own origin, as the built interface loads them.
TEST(DesktopWindow, ModuleScriptsAndFontsLoadFromThePagesScheme) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  context::AssetStore real(context::embedded_asset_table());
  std::string font;
  for (const auto& [path, _] : real.iter())
    if (path.ends_with(".woff2")) font = *real.get(path);
  if (font.empty()) GTEST_SKIP() << "the embedded page has no typeface";
  const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<script type=\"module\" crossorigin src=\"/assets/index-t.js\"></script>"
      "<link rel=\"stylesheet\" crossorigin href=\"/assets/index-t.css\"></head>"
      "<body><p style=\"font-family: Essai\">texte</p></body></html>";
  const std::string css = "@font-face{font-family:Essai;src:url(/assets/essai.woff2) format('woff2')}";
  const std::string js =
      "await document.fonts.ready;"
      "const loaded = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);"
      "await window.__BRIVANE_INTERNALS__.invoke('report', { loaded, href: location.href });";
  show_until_report({{"/index.html", page}, {"/assets/index-t.js", js}, {"/assets/index-t.css", css},
                     {"/assets/essai.woff2", font}});
  std::lock_guard lock(seen.mutex);
  ASSERT_TRUE(seen.report);
  EXPECT_EQ((*seen.report)["href"], "brivane://localhost/index.html");
  EXPECT_EQ((*seen.report)["loaded"], json::Json::array({"Essai"})) << seen.report->dump();
}

// The renderer is learnt, and learnt right, without a window of the page's:
// the virtual display's OpenGL is Mesa's software one.
TEST(DesktopWindow, TheRendererIsReadOffTheDisplaysOwnOpenGL) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  const auto renderer = host::display_gl_renderer();
  ASSERT_TRUE(renderer) << "no OpenGL context could be made on the virtual display";
  EXPECT_TRUE(host::is_software_renderer(*renderer)) << *renderer;
  GList* tops = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(tops), 0u) << "the probe left a window behind";
  g_list_free(tops);
}

namespace {

// What the screen shows: its distinct colours, and how many pixels have the given one.
struct ScreenPicture {
  std::size_t colours = 0;
  std::size_t with_colour = 0;
};

// A picture of a whole display's screen, taken as any X client does (the
// root window's contents). Kept as a PNG at $BRIVANE_SCREEN_PICTURE, to look at.
std::optional<ScreenPicture> picture_of_screen(const std::string& display, std::uint32_t rgb) {
  GdkDisplay* d = gdk_display_open(display.c_str());
  if (!d) return std::nullopt;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(d));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  std::optional<ScreenPicture> out;
  if (shot) {
    if (const char* keep = std::getenv("BRIVANE_SCREEN_PICTURE")) gdk_pixbuf_save(shot, keep, "png", nullptr, nullptr);
    const int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), step = gdk_pixbuf_get_n_channels(shot);
    const guchar* pixels = gdk_pixbuf_read_pixels(shot);
    std::unordered_set<std::uint32_t> seen_colours;
    ScreenPicture p;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const guchar* px = pixels + y * stride + x * step;
        const std::uint32_t c = (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
        seen_colours.insert(c);
        if (c == rgb) ++p.with_colour;
      }
    }
    p.colours = seen_colours.size();
    out = p;
    g_object_unref(shot);
  }
  gdk_display_close(d);
  return out;
}

// The page's gold (--gold of its style sheet), on its active mode button and its name.
std::optional<std::uint32_t> page_gold() {
  const char* source = std::getenv("BRIVANE_SOURCE_DIR");
  if (!source) return std::nullopt;
  std::ifstream in(std::filesystem::path(source) / "ui/src/styles/index.css");
  const std::string css{std::istreambuf_iterator<char>(in), {}};
  std::smatch m;
  if (!std::regex_search(css, m, std::regex(R"(--gold:\s*#([0-9a-fA-F]{6});)"))) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
}

// The real program with its window on a display, with nothing in its
// environment about OpenGL; what it writes goes to a file.
struct WindowedProgram {
  pid_t pid = -1;
  std::filesystem::path log;
  WindowedProgram(const std::string& display, const std::filesystem::path& home) : log(home / "program.log") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      if (name == "HOME" || name == "XDG_DATA_HOME" || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          steers_opengl(name))
        continue;
      env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("GSETTINGS_BACKEND=memory");  // no session bus here
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string binary = test::program_binary().string();
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  bool running() { return !ended(); }
  // SIGTERM, as a session's end sends; its exit code, or 128 + the signal that ended it.
  int stop() {
    if (pid <= 0) return -1;
    if (!ended()) kill(pid, SIGTERM);
    for (int i = 0; i < 600 && !ended(); ++i) usleep(50'000);
    if (!ended()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~WindowedProgram() {
    if (pid > 0 && !exited) stop();
  }

 private:
  int status = 0;
  bool exited = false;
  bool ended() {
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return exited;
  }
};

struct ScreenCase {
  const char* name;
  const char* screen;
  std::vector<std::string> server_options;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name << " at " << c.screen; }

class PageOnScreen : public testing::TestWithParam<ScreenCase> {};

}  // namespace

// Whatever OpenGL the display has, software or none, the window shows its
// page: a picture of the screen holds the page's many colours and its gold,
// not the one or two of an empty window.
TEST_P(PageOnScreen, TheWindowShowsThePage) {
  const ScreenCase& c = GetParam();
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";  // GDK, to take the pictures
  if (!std::filesystem::exists(test::program_binary())) GTEST_SKIP() << "no program built";
  const auto gold = page_gold();
  ASSERT_TRUE(gold) << "the page's gold in ui/src/styles/index.css (BRIVANE_SOURCE_DIR)";
  Xvfb x;
  ASSERT_TRUE(x.start(c.screen, c.server_options));
  test::TempFolder home;
  WindowedProgram program(x.display, home.path());
  ASSERT_GT(program.pid, 0);
  // The page usually shows within seconds; a loaded machine gets a minute.
  std::optional<ScreenPicture> last;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && program.running()) {
    last = picture_of_screen(x.display, *gold);
    if (last && last->colours >= 1000 && last->with_colour >= 100) break;
    usleep(500'000);
  }
  ASSERT_TRUE(last) << "no picture of " << x.display;
  EXPECT_GE(last->colours, 1000u) << "the window stayed empty\n" << test::read_file(program.log);
  EXPECT_GE(last->with_colour, 100u) << "the page's gold is not on the screen";
  EXPECT_EQ(program.stop(), 0) << test::read_file(program.log);
}

INSTANTIATE_TEST_SUITE_P(
    OpenGL, PageOnScreen,
    testing::Values(ScreenCase{"SoftwareOpenGL", "1366x768x24", {}},
                    ScreenCase{"NoOpenGL", "1920x1080x24", {"-extension", "GLX"}}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// The native chooser as the show commands use it, driven like a user would.
TEST(DesktopWindow, FileDialogsOfferTheShowFilterAndAnswerTheChoice) {
  if (!start_display()) GTEST_SKIP() << "Xvfb is not available";
  const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "Shows";
  std::filesystem::create_directories(folder);

  struct Seen {
    std::string filter, title, name, folder;
    bool overwrite = false, found = false;
  };
  struct Drive {
    bool accept;
    Seen seen;
    int ticks = 0;
    std::string type_name;
  };
  auto run_choice = [&](brivane::FileDialogRequest request, bool accept) {
    Drive drive{accept, {}, 0, "Gala"};
    host::GtkFileDialog dialog(nullptr);
    std::optional<std::filesystem::path> result;
    std::thread asker([&] {
      result = dialog.choose(request);
      g_idle_add([](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }, nullptr);
    });
    g_timeout_add(100, [](gpointer p) -> gboolean {
      auto* d = static_cast<Drive*>(p);
      GList* tops = gtk_window_list_toplevels();
      GtkWidget* chooser = nullptr;
      for (GList* l = tops; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) chooser = GTK_WIDGET(l->data);
      g_list_free(tops);
      if (!chooser) return G_SOURCE_CONTINUE;
      if (++d->ticks < 5) return G_SOURCE_CONTINUE;  // let it finish loading the folder
      GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
      d->seen.found = true;
      if (GtkFileFilter* f = gtk_file_chooser_get_filter(fc)) d->seen.filter = gtk_file_filter_get_name(f);
      d->seen.title = gtk_window_get_title(GTK_WINDOW(chooser));
      d->seen.overwrite = gtk_file_chooser_get_do_overwrite_confirmation(fc);
      if (gchar* c = gtk_file_chooser_get_current_folder(fc)) {
        d->seen.folder = c;
        g_free(c);
      }
      if (gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        if (gchar* n = gtk_file_chooser_get_current_name(fc)) {
          d->seen.name = n;
          g_free(n);
        }
        gtk_file_chooser_set_current_name(fc, "Gala.brivane");
      }
      gtk_dialog_response(GTK_DIALOG(chooser), d->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
      return G_SOURCE_REMOVE;
    }, &drive);
    gtk_main();
    asker.join();
    return std::make_pair(result, drive.seen);
  };

  brivane::FileDialogRequest save;
  save.save = true;
  save.start_folder = folder;
  save.proposed_name = "Mariage.brivane";
  auto [saved, seen_save] = run_choice(save, true);
  EXPECT_TRUE(seen_save.found);
  EXPECT_EQ(seen_save.filter, "Show Brivane DMX");
  EXPECT_EQ(seen_save.title, "Enregistrer le show");
  EXPECT_TRUE(seen_save.overwrite);
  EXPECT_EQ(seen_save.folder, folder.string());
  EXPECT_EQ(seen_save.name, "Mariage.brivane");
  EXPECT_EQ(saved, folder / "Gala.brivane");

  brivane::FileDialogRequest open;
  open.start_folder = folder;
  auto [cancelled, seen_open] = run_choice(open, false);
  EXPECT_TRUE(seen_open.found);
  EXPECT_EQ(seen_open.title, "Ouvrir un show");
  EXPECT_EQ(seen_open.filter, "Show Brivane DMX");
  EXPECT_FALSE(cancelled);
}

#else

TEST(DesktopWindow, OpensLoadsThePageAndItsCommandsReachTheDispatcher) {
  GTEST_SKIP() << "built without WebKitGTK: no desktop window";
}

#endif
