// The desktop host layer between the page and the program: the check of
// every call, the host's own commands, the dispatcher thread and events.
// The transports (loopback HTTP, the desktop window) sit on top of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "context/app_context.hpp"
#include "app/command.hpp"
#include "json/json.hpp"
#include "storage/file_dialog.hpp"

namespace brivane::host {

// What the program does when it stops (its window closed, or SIGTERM,
// SIGINT or SIGHUP), after its last command was handled: it ends its
// threads and lets no further file write begin. Set by the start-up hook.
class StopHook {
 public:
  // `stop` returns what the run could not keep, a line each.
  void set(std::function<std::vector<std::string>()> stop);
  std::vector<std::string> run();

 private:
  std::mutex mutex_;
  std::function<std::vector<std::string>()> stop_;
};

// What the host hands the program's start-up hook.
struct HostServices {
  std::shared_ptr<FileDialog> file_dialog;  // native dialogs, or always cancelled
  EventSink emit;                           // an event to every window
  std::optional<std::filesystem::path> data_folder;
  std::shared_ptr<StopHook> at_stop = std::make_shared<StopHook>();
  // The status and output versions, each time either moves (LiveNotices).
  LiveSink live;
};

// The program's start-up hook: loads settings, builds the state, starts the
// threads, and gives back the dispatcher over that state. Runs once, before
// any command is dispatched.
using SetupHook = std::function<CommandDispatch(const HostServices&)>;

// $XDG_DATA_HOME (else ~/.local/share) joined with the identifier; nothing
// when neither variable gives an absolute folder.
std::optional<std::filesystem::path> app_data_folder();

using Reply = std::function<void(CommandResult)>;

// The dispatcher thread: runs the calls one at a time, in the order they are
// handed over, after the start-up hook has returned; the long commands run
// as background tasks. Each transport hands calls over in the order it
// received them, so calls keep the page's order.
class DispatchThread {
 public:
  DispatchThread(SetupHook hook, HostServices services, std::function<bool(std::string_view)> is_background);
  ~DispatchThread();
  DispatchThread(const DispatchThread&) = delete;
  DispatchThread& operator=(const DispatchThread&) = delete;

  void start();
  void submit(std::string name, CallArgs args, Reply reply);
  bool setup_done() const;
  // True when the start-up hook has run and every call handed over has been
  // handled (the long commands' own tasks aside); wait_idle waits for it.
  bool idle() const;
  void wait_idle();
  // How many calls have been handed over so far; waits until the first
  // `count` calls have been handled, at most `limit`.
  std::uint64_t submitted() const;
  bool wait_handled(std::uint64_t count, std::chrono::milliseconds limit);
  // Lets the call under way end, runs no further one and joins the thread.
  void stop();

 private:
  struct Job {
    std::string name;
    CallArgs args;
    Reply reply;
  };
  void loop();
  void run_job(Job job);

  SetupHook hook_;
  HostServices services_;
  std::function<bool(std::string_view)> is_background_;
  std::shared_ptr<const CommandDispatch> dispatch_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> ready_;
  bool setup_done_ = false;
  bool busy_ = false;  // a call is running
  std::uint64_t submitted_ = 0, handled_ = 0;
  std::condition_variable handled_cv_;  // a call ended (cv_ wakes the thread itself)
  bool stop_ = false;
  std::thread thread_;
};

// A stop takes no new connection but lets every call already under way
// arrive, be handled and answered. It ends once nothing has arrived for
// kStopQuiet (past kStopLimit, once nothing is under way: a page that keeps
// polling does not hold it). A call whose bytes stop coming for kStopStall
// is dropped; past kStopCap no new call is taken. A window closing waits
// for the page's last calls at most kStopLimit.
inline constexpr std::chrono::milliseconds kStopQuiet{150};
inline constexpr std::chrono::milliseconds kStopLimit{2000};
inline constexpr std::chrono::milliseconds kStopStall{2000};
inline constexpr std::chrono::milliseconds kStopCap{30000};
// The exit code of a run that lost something at its end: a call it had to
// drop, or an edit it could not write (each one said on stderr).
inline constexpr int kExitSomethingLost = 3;

// The end of a run, after its window closed or a stop signal and once the
// transport takes no more calls: every call handed over is handled, then
// the dispatcher and the program stop.
// `lost` comes in with what the transport dropped and goes out with what
// the program could not keep too; each line is said on stderr. Returns the
// exit code: 0 only when nothing was lost.
int finish_run(DispatchThread& dispatcher, StopHook& at_stop, std::vector<std::string> lost = {});

// From this call on, SIGTERM, SIGINT and SIGHUP no longer end the process
// at once: each wakes wait_for_stop_signal, so the run ends as a closed
// window ends it. Called first thing in main, before the libraries start:
// a stop in the first moments of a run ends it with code 0 too.
void catch_stop_signals();
// Gives the three signals back their default action (a run that ends
// before it starts, showing only a message, is stopped by them at once).
void release_stop_signals();
// True when a stop signal has come and not been waited for yet.
bool stop_signal_pending();
// Blocks until one of those signals has come; returns its number.
int wait_for_stop_signal();

// The window calls the page may make: the desktop window, or the layer's own state.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool is_fullscreen() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual std::string title() = 0;
};

class HeadlessWindow final : public WindowControl {
 public:
  explicit HeadlessWindow(std::string title) : title_(std::move(title)) {}
  bool is_fullscreen() override;
  void set_fullscreen(bool on) override;
  void set_title(const std::string& title) override;
  std::string title() override;

 private:
  std::mutex mutex_;
  bool fullscreen_ = false;
  std::string title_;
};

// Page subscriptions to events ("plugin:event|listen") and their delivery.
// A delivered message is JSON {"event","handler","id","payload"}, for the
// page whose listener it answers. Pages are numbered by their transport: a
// page socket has its own number for its life; 0 is the window's page (and
// the one-off HTTP calls'), delivered to every page.
class EventHub {
 public:
  using Deliver = std::function<void(const std::string& message_json, std::uint64_t page)>;
  using OnListen = std::function<void(const std::string& event, std::uint64_t page)>;
  void set_deliver(Deliver deliver);
  // Told, outside the hub's lock, each time a page begins listening.
  void set_on_listen(OnListen on_listen);
  std::uint32_t listen(std::string event, std::uint32_t handler, std::uint64_t page = 0);
  void unlisten(const std::string& event, std::uint32_t id);
  // The page is gone (its socket closed, the window's page reloaded): its listeners go.
  void forget_page(std::uint64_t page);
  void emit(const std::string& event, const std::string& payload_json);
  // To that page's listeners of the event only.
  void emit_to(std::uint64_t page, const std::string& event, const std::string& payload_json);
  std::vector<std::uint64_t> pages_listening(const std::string& event);
  std::size_t listener_count();

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::uint32_t handler;
    std::uint64_t page;
  };
  void deliver(const std::string& event, const std::string& payload_json, const std::uint64_t* page);
  std::mutex mutex_;
  Deliver deliver_;
  OnListen on_listen_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

struct CallSite {
  std::string window_label = context::kMainWindowLabel;
  std::string webview_label = context::kMainWindowLabel;
  bool local = true;
  std::uint64_t page = 0;  // the calling page's number (EventHub)
};

// The check of every call and the host commands' bodies.
class Host {
 public:
  Host(const context::AppContext& ctx, WindowControl& window, DispatchThread& dispatcher, EventHub& events)
      : ctx_(ctx), window_(window), dispatcher_(dispatcher), events_(events) {}

  // A call from a page, its arguments parsed once by the transport (null:
  // none). Host commands are answered at once on the calling thread; the
  // program's own commands go to the dispatcher thread.
  void call(const CallSite& site, std::string name, CallArgs args, Reply reply);

  // A host command's answer (after the check), for the page numbered `page`.
  CommandResult host_command(const std::string& name, const json::Json& args, std::uint64_t page = 0);
  // A page's connection ended: its event listeners go.
  void page_closed(std::uint64_t page) { events_.forget_page(page); }

  const context::AppContext& context() const { return ctx_; }

 private:
  const context::AppContext& ctx_;
  WindowControl& window_;
  DispatchThread& dispatcher_;
  EventHub& events_;
};

// Limits on what a page may send.
inline constexpr std::size_t kMaxCallBytes = 64u << 20;  // a show document with its patch fits easily
inline constexpr std::size_t kMaxCallDepth = 128;

// A call {"id": …, "cmd": …, "args": …} taken apart: its number and command
// as values, its arguments as their text when the call is a sound object
// (the dispatcher reads them from there), else from the call's tree.
struct CallParts {
  std::optional<json::Json> id, cmd;  // nothing: no such member
  CallArgs args;
};
// Nothing when the text is not JSON within the limits, and `error` says why.
// `whole`, when given, holds `text` and is taken for the arguments' text.
std::optional<CallParts> read_call(std::string_view text, std::string* error, std::string* whole = nullptr);

}  // namespace brivane::host
