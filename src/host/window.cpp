/*
 * Shows the page in a GTK window with a WebKit web view, or, in a build without WebKit, reports
 * that no window can be had. The page's files come through serve_scheme; its commands reach
 * on_message, which checks the run's key and hands them to the Host, and answer carries the
 * replies back. Events go the other way, as script run in the page by the EventHub's deliver
 * function. Other threads pass their GTK and WebKit work on through post_to_gtk or on_gtk_thread.
 * run_desktop_window sets all this up before gtk_main; begin_close and quit_once end that loop.
 */
#include "host/window.hpp"

#ifndef BRIVANE_HAVE_WEBKIT

namespace brivane::host {
bool desktop_window_available() { return false; }
std::optional<std::string> display_gl_renderer() { return std::nullopt; }
int run_desktop_window(const context::AppContext&, const std::string&, SetupHook) { return -1; }
void show_start_message(const std::string&) {}
}  // namespace brivane::host

#else

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/command_key.hpp"
#include "host/gl_policy.hpp"
#include "host/gtk_file_dialog.hpp"
#include "host/host_script.hpp"
#include "host/live_notices.hpp"
#include "host/window_geometry.hpp"
#include "json/json.hpp"
#include "app/command_names.hpp"

namespace brivane::host {

namespace {

// The work area (the screen without its panels) of the monitor the window
// opens on: the primary one, else the first; empty when none is known.
GdkRectangle work_area_of_screen() {
  // Zeroed, so each early way out gives a width and height of 0, which fit_to_work_area takes as
  // "unknown".
  GdkRectangle area{};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display may name no primary monitor; the first one then stands in for it.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The page's one origin, the same every run, so its browser storage stays.
constexpr const char* kScheme = "brivane";
constexpr const char* kOrigin = "brivane://localhost";
constexpr const char* kChannel = "brivane";

// Runs fn on the GTK thread: at once when already there, else through the
// main loop, waiting for it to finish.
void on_gtk_thread(const std::function<void()>& fn) {
  // Without this shortcut a call from the GTK thread would wait for a callback that the same
  // thread has to run.
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  // The job sits on the caller's stack and the callback gets a bare pointer to it, so this
  // function must not return before done is set. The caller is blocked meanwhile and must not hold
  // a lock that the GTK thread may want.
  struct Job {
    std::function<void()> fn;
    std::promise<void> done;
  } job{fn, {}};
  auto fut = job.done.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        auto* j = static_cast<Job*>(p);
        j->fn();
        j->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &job);
  fut.wait();
}

// Posts fn to the GTK thread without waiting.
void post_to_gtk(std::function<void()> fn) {
  // The function is moved to the heap because the caller returns before it runs; the destroy
  // callback given below frees it once the source is removed.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Lets other threads drive the window. The setters and title() wait for the GTK thread, while
// is_fullscreen() reads an atomic and returns at once. The signal handler keeps a bare pointer to
// this object, so it has to live as long as the window.
class GtkWindowControl final : public WindowControl {
 public:
  explicit GtkWindowControl(GtkWindow* window) : window_(window) {
    g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) {
                       // The flag follows what the window system reports, not what was asked:
                       // right after set_fullscreen(true), is_fullscreen() may still say false
                       // until this event arrives.
                       static_cast<GtkWindowControl*>(self)->fullscreen_ =
                           (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                       return FALSE;
                     }),
                     this);
  }
  bool is_fullscreen() override { return fullscreen_; }
  void set_fullscreen(bool on) override {
    on_gtk_thread([&] {
      if (on) gtk_window_fullscreen(window_);
      else gtk_window_unfullscreen(window_);
    });
  }
  void set_title(const std::string& title) override {
    on_gtk_thread([&] { gtk_window_set_title(window_, title.c_str()); });
  }
  std::string title() override {
    std::string t;
    // GTK gives a null title when none was set, and a std::string cannot be built from null.
    on_gtk_thread([&] { t = gtk_window_get_title(window_) ? gtk_window_get_title(window_) : ""; });
    return t;
  }

 private:
  GtkWindow* window_;
  std::atomic<bool> fullscreen_{false};
};

// State shared by the GTK callbacks of one run. view and dispatcher start null and are filled in
// by run_desktop_window before the main loop starts, so the callbacks can use them without a test.
struct DesktopHost {
  const context::AppContext* ctx = nullptr;
  std::string key;
  WebKitWebView* view = nullptr;
  DispatchThread* dispatcher = nullptr;
  bool closing = false;  // GTK thread only
  bool quit = false;
};

// Several paths end here: the time limit, the wait for the last calls, and the window's
// destruction. The first one stops the loop and the later ones do nothing. Runs on the GTK thread,
// so the flag needs no lock.
void quit_once(DesktopHost* self) {
  if (self->quit) return;
  self->quit = true;
  gtk_main_quit();
}

// Closing (the window's close button, or a stop signal): the page gets
// "pagehide" and sends its last edit; the loop ends once the calls sent
// until then have been handled (a page that keeps polling does not hold
// it), at most kStopLimit later.
void begin_close(DesktopHost* self) {
  // A second click on the close button or another stop signal must not send "pagehide" again or
  // start another timer.
  if (self->closing) return;
  self->closing = true;
  // Armed before the page is asked anything, so a page whose script hangs and never answers cannot
  // hold the window open. It is not cancelled when the close ends sooner; quit_once then ignores
  // it.
  g_timeout_add(static_cast<guint>(kStopLimit.count()), [](gpointer p) -> gboolean {
    quit_once(static_cast<DesktopHost*>(p));
    return G_SOURCE_REMOVE;
  }, self);
  webkit_web_view_evaluate_javascript(
      self->view, "window.dispatchEvent(new Event('pagehide'))", -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer p) {
        // The page's calls made during the event reached us, and were handed
        // to the dispatcher, before this answer.
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
          g_object_unref(v);
        auto* self = static_cast<DesktopHost*>(p);
        // The count is taken now, on the GTK thread, as the mark to wait for: calls submitted
        // after it are not waited for.
        const std::uint64_t sent = self->dispatcher->submitted();
        // The wait blocks, so it gets a thread of its own. On the GTK thread it would stop the
        // main loop, and with it the replies and any window work the pending commands ask for.
        std::thread([self, sent] {
          self->dispatcher->wait_handled(sent, kStopLimit);
          post_to_gtk([self] { quit_once(self); });
        }).detach();
      },
      self);
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<DesktopHost*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "/";
  if (path.empty() || path == "/") path = "/index.html";
  std::optional<std::string> bytes;
  if (uri.starts_with(std::string(kOrigin) + "/")) bytes = self->ctx->assets.get(path);
  if (!bytes) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Introuvable");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // The bytes are handed over without another copy. The GBytes owns this string and deletes it
  // when its last reference goes, which may be after this function returns, as WebKit reads the
  // stream later.
  auto* owned = new std::string(std::move(*bytes));
  const gsize size = owned->size();
  GBytes* gbytes = g_bytes_new_with_free_func(owned->data(), size,
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  const std::string type(context::mime_type_for(path));
  // The content type is set without its parameters, while the header below keeps the full text:
  // "text/html; charset=utf-8" gives "text/html" here. With no semicolon, find returns npos and
  // substr keeps everything.
  const auto semicolon = type.find(';');
  webkit_uri_scheme_response_set_content_type(response, type.substr(0, semicolon).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers, so they are not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// Only our own origin may be shown; nothing opens a new window.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves responses to WebKit's default handling. The two other decision types, navigation
  // and new window, both carry a navigation decision, which makes the cast below valid.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(req);
  // The type is tested as well as the address, so a request for a new window is refused even for a
  // page of our own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(std::string(kOrigin) + "/")) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The reply as the page script reads it: {"value": ...}, {"bytes": base64}
// or {"error": text}. A value goes in as it came, framed but never parsed
// and written again: an output map is hundreds of kilobytes.
std::string reply_text(CommandResult r) {
  switch (r.kind) {
    case CommandResult::Kind::Value: {
      std::string out;
      // Ten is the exact size of the frame: nine characters for {"value": and one for the closing
      // brace. The body must already be JSON text, as nothing here checks or escapes it; a body of
      // 3 gives {"value":3}.
      out.reserve(r.body.size() + 10);
      out += "{\"value\":";
      out += r.body;
      out += '}';
      return out;
    }
    case CommandResult::Kind::Bytes: {
      gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(r.body.data()), r.body.size());
      std::string out = "{\"bytes\":\"";
      out += b64;
      out += "\"}";
      g_free(b64);
      return out;
    }
    case CommandResult::Kind::Error:
      break;
  }
  // An error is plain text and may hold any bytes. They are made valid UTF-8 first, since the JSON
  // writer copies bytes from 0x80 up unchanged; the writer then escapes quotes and control
  // characters, so a zero byte cannot cut the text short at c_str().
  return "{\"error\":" + json::dump_compact(json::Json(json::to_valid_utf8(r.body))) + "}";
}

// Holds one reference on each of the two objects, but copies of the struct take none of their own.
// Whoever ends the call must release both exactly once: answer does so, as does on_message when it
// drops a message.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

// May be called from any thread. The text is built on the calling thread, so encoding a large
// result does not stall the window; the script objects are touched and released in the posted
// function.
void answer(PendingReply pending, CommandResult result) {
  post_to_gtk([pending, text = reply_text(std::move(result))] {
    JSCValue* v = jsc_value_new_string(pending.js, text.c_str());
    webkit_script_message_reply_return_value(pending.reply, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.js);
  });
}

struct MessageContext {
  DesktopHost* desktop;
  Host* host;
};

// Takes one message from the page: an object with the strings "key" and "call". The key is checked
// before the call is even read. From there the message is dropped, refused with an error, or
// passed to the Host, whose callback answers it, possibly after this handler has returned.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* mc = static_cast<MessageContext*>(data);
  // The reply and the script context are borrowed from the signal, so each needs its own reference
  // to outlast it.
  PendingReply pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  auto text_of = [&](const char* name) -> std::optional<std::string> {
    // A message that is no object, a missing property and a value that is not a string all give
    // nothing; a number is not turned into text.
    if (!jsc_value_is_object(message) || !jsc_value_object_has_property(message, name)) return std::nullopt;
    JSCValue* v = jsc_value_object_get_property(message, name);
    std::optional<std::string> out;
    if (jsc_value_is_string(v)) {
      gchar* s = jsc_value_to_string(v);
      out = s;
      g_free(s);
    }
    g_object_unref(v);
    return out;
  };
  const auto key = text_of("key");
  if (!key || !same_secret(*key, mc->desktop->key)) {
    // Not the run's key: neither dispatched nor answered.
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.js);
    return TRUE;
  }
  auto call = text_of("call");
  std::optional<CallParts> parts;
  if (call) parts = read_call(*call, nullptr, &*call);
  if (!parts || !parts->cmd || !parts->cmd->is_string()) {
    answer(pending, CommandResult::error("Appel illisible"));
    return TRUE;
  }
  std::string name = parts->cmd->get<std::string>();
  CallArgs args = std::move(parts->args);
  // The callback holds pending by value, as this frame may be gone when the result comes.
  mc->host->call(CallSite{}, std::move(name), std::move(args),
                 [pending](CommandResult r) { answer(pending, std::move(r)); });
  return TRUE;
}

// When the environment already asks for software OpenGL, the answer is known and no probe window
// is made.
Compositing compositing_for_display() {
  GlFindings found;
  found.software_asked = asks_software_gl(std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  if (!found.software_asked) found.renderer = display_gl_renderer();
  return choose_compositing(found);
}

}  // namespace

bool desktop_window_available() {
  // GTK is initialised by the first call and the result kept for later ones. That first call has
  // to come from the thread that will run the main loop.
  static const bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

// Read through a context of a throwaway window: once a GDK window has had a
// GL context it paints through OpenGL for good, and a software OpenGL then
// never shows the page, so the window that shows it must never get one.
std::optional<std::string> display_gl_renderer() {
  if (!desktop_window_available()) return std::nullopt;
  GdkWindowAttr attr{};
  attr.window_type = GDK_WINDOW_TOPLEVEL;
  attr.wclass = GDK_INPUT_OUTPUT;
  attr.width = 1;
  attr.height = 1;
  GdkWindow* probe = gdk_window_new(nullptr, &attr, 0);
  if (!probe) return std::nullopt;
  GError* err = nullptr;
  GdkGLContext* gl = gdk_window_create_gl_context(probe, &err);
  std::optional<std::string> renderer;
  // When no context was made, realize is not tried, so err is not filled twice. A context that
  // cannot be realized leaves the renderer empty.
  if (gl && gdk_gl_context_realize(gl, &err)) {
    // glGetString needs a current context, and its text belongs to OpenGL: it is copied into
    // renderer before the context is cleared and released.
    gdk_gl_context_make_current(gl);
    if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = text;
    gdk_gl_context_clear_current();
  }
  g_clear_error(&err);
  if (gl) g_object_unref(gl);
  gdk_window_destroy(probe);
  return renderer;
}

int run_desktop_window(const context::AppContext& ctx, const std::string& key, SetupHook setup) {
  if (!desktop_window_available()) return -1;
  const auto& ws = ctx.main_window();
  auto data_folder = app_data_folder();

  // Everything below lives until the process ends.
  auto* desktop = new DesktopHost{&ctx, key, nullptr};

  WebKitWebsiteDataManager* data = nullptr;
  if (data_folder) {
    const std::string base = (*data_folder / "webview").string();
    const std::string cache = (*data_folder / "webview-cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  } else {
    // Without a data folder the page's storage is kept in memory and is lost when the program
    // ends.
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Scheme, security rules and script are all in place before the first load further down, which
  // depends on them.
  webkit_web_context_register_uri_scheme(web, kScheme, serve_scheme, desktop, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = host_script_webkit(key);
  // Written out by hand, so it must change together with kOrigin. The script is built from the
  // run's key, hence the limits: our own pages, top frame, and at document start, before the
  // page's own scripts need it.
  const gchar* allow[] = {"brivane://localhost/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), ws.title.c_str());
  const GdkRectangle area = work_area_of_screen();
  // With 1440 × 900 asked, a floor of 1200 × 760 and a work area of 1366 × 728, the window opens
  // at 1366 × 728 with a floor of 1200 × 728. The floor is cut too, else GTK would hold the window
  // above the height there is.
  const WindowSize size = fit_to_work_area(
      {static_cast<int>(ws.width), static_cast<int>(ws.height), static_cast<int>(ws.min_width),
       static_cast<int>(ws.min_height)},
      area.width, area.height);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  GdkGeometry geometry{};
  geometry.min_width = size.min_width;
  geometry.min_height = size.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), ws.resizable);
  // Colour bytes become the 0 to 1 range GDK uses: 51 gives 0.2 and 255 gives 1. The divisor is a
  // double because whole-number division would turn everything below 255 into 0.
  const GdkRGBA background{ws.background.r / 255.0, ws.background.g / 255.0, ws.background.b / 255.0,
                           ws.background.a / 255.0};
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #08080c; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
  desktop->view = view;
  webkit_web_view_set_background_color(view, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Off the GPU path on a software OpenGL; WebGL still draws.
  if (compositing_for_display() == Compositing::Off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     begin_close(static_cast<DesktopHost*>(p));
                     return TRUE;  // the window stays until the loop ends
                   }),
                   desktop);
  // A window destroyed without a close request has no page left to ask, so the loop ends directly.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { quit_once(static_cast<DesktopHost*>(p)); }),
                   desktop);

  auto* window_control = new GtkWindowControl(GTK_WINDOW(window));
  auto* events = new EventHub();
  auto file_dialog = std::make_shared<GtkFileDialog>(GTK_WINDOW(window));
  auto* notices = new LiveNotices(*events);
  // The functions set here capture bare pointers to objects that are not deleted, so background
  // threads may go on calling them while the run ends.
  HostServices services;
  services.file_dialog = file_dialog;
  services.emit = [events](const std::string& e, const std::string& p) { events->emit(e, p); };
  services.data_folder = data_folder;
  services.live = [notices](std::uint64_t status, std::uint64_t output, std::uint64_t tubes) {
    notices->moved(status, output, tubes);
  };
  // services is passed without a move, since at_stop is read from it again after the main loop.
  auto* dispatcher =
      new DispatchThread(std::move(setup), services, [](std::string_view n) { return is_background_command(n); });
  desktop->dispatcher = dispatcher;
  auto* host = new Host(ctx, *window_control, *dispatcher, *events);
  auto* message_context = new MessageContext{desktop, host};
  // Held for the whole run (and reachable, so leak checkers see no leak).
  static struct {
    DesktopHost* desktop;
    GtkWindowControl* window;
    EventHub* events;
    LiveNotices* notices;
    DispatchThread* dispatcher;
    Host* host;
    MessageContext* messages;
  } held;
  held = {desktop, window_control, events, notices, dispatcher, host, message_context};
  // The part after "::" is the channel name and must stay equal to kChannel, or the messages reach
  // no handler.
  g_signal_connect(content, "script-message-with-reply-received::brivane", G_CALLBACK(on_message), message_context);

  // The window shows one page (number 0); a page loaded anew listens anew.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer hub) {
                     if (event == WEBKIT_LOAD_STARTED) static_cast<EventHub*>(hub)->forget_page(0);
                   }),
                   events);
  // Set before the dispatcher starts, so events sent by the start-up hook already have a way out;
  // they stay queued until the main loop runs. The message goes into the script as it is and must
  // therefore be a valid script expression. The name is dumped as JSON to give a quoted string.
  events->set_deliver([view](const std::string& message, std::uint64_t) {
    const std::string js = "window[" + json::dump_compact(json::Json(std::string(kInternalsName))) +
                           "].deliverEvent(" + message + ");";
    post_to_gtk([view, js] {
      webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  });

  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
  dispatcher->start();  // runs the start-up hook, then the page's calls
  // A stop signal closes the window of the run under way; one waiter for the process.
  static std::atomic<DesktopHost*> running{nullptr};
  // Set before the waiter thread exists, so the pointer it loads is not null. The waiter reads it
  // anew at each signal, and posts the close because begin_close belongs on the GTK thread.
  running = desktop;
  static std::once_flag waiter;
  std::call_once(waiter, [] {
    std::thread([] {
      while (true) {
        wait_for_stop_signal();
        post_to_gtk([] { begin_close(running.load()); });
      }
    }).detach();
  });
  // Blocks until quit_once; the calls the page sent before closing have by then been handled or
  // run out of time.
  gtk_main();
  return finish_run(*dispatcher, *services.at_stop);
}

void show_start_message(const std::string& text) {
  if (!desktop_window_available()) return;
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Brivane DMX");
  // Runs a main loop of its own, so this works before gtk_main has started.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace brivane::host

#endif
