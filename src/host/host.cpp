/*
 * Carries calls from the page to the code that answers them, and events back to it. Host::call
 * checks permission, answers host commands on the calling thread and queues the rest for a single
 * dispatcher thread, which runs them in order or starts a background thread for those marked so.
 * EventHub keeps the listeners and builds one message for each match. For shutdown, signals pass
 * through a pipe, then finish_run drains the queue, stops the dispatcher and runs the stop hook,
 * in that order.
 */
#include "host/host.hpp"

#include "base/after_reply.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "app/command_args.hpp"
#include "json/json.hpp"

namespace brivane::host {

namespace {

constexpr std::size_t kMaxListeners = 1024;

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Events names: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view e) {
  if (e.empty() || e.size() > 128) return false;
  for (char c : e)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

}  // namespace

// An empty or relative XDG_DATA_HOME counts as unset, and the same test on HOME then yields
// nothing. With HOME=/home/a the base is /home/a/.local/share. The folder is only named here, not
// created.
std::optional<std::filesystem::path> app_data_folder() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !std::filesystem::path(home).is_absolute()) return std::nullopt;
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / context::kIdentifier;
}

// ---- The dispatcher thread

DispatchThread::DispatchThread(SetupHook hook, HostServices services,
                               std::function<bool(std::string_view)> is_background)
    : hook_(std::move(hook)), services_(std::move(services)), is_background_(std::move(is_background)) {}

DispatchThread::~DispatchThread() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the loop can't test its condition, miss the change and then
    // sleep through the notification.
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DispatchThread::start() { thread_ = std::thread([this] { loop(); }); }

bool DispatchThread::idle() const {
  std::lock_guard lock(mutex_);
  return setup_done_ && ready_.empty() && !busy_;
}

// Needs start() to have been called and the loop to be still running, otherwise the condition may
// never hold. A background job counts as handled once its thread is launched, so its end is not
// awaited.
void DispatchThread::wait_idle() {
  std::unique_lock lock(mutex_);
  // Every call handed over is handled, however long the queue: a short wait,
  // since the start-up hook's end does not notify.
  while (!(setup_done_ && ready_.empty() && !busy_)) handled_cv_.wait_for(lock, std::chrono::milliseconds(10));
}

std::uint64_t DispatchThread::submitted() const {
  std::lock_guard lock(mutex_);
  return submitted_;
}

// The count is a running total, not a number of further jobs. If submitted() returned 7, passing 7
// waits until seven jobs are handled; later submissions don't extend the wait. False means the
// limit passed first.
bool DispatchThread::wait_handled(std::uint64_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return handled_cv_.wait_for(lock, limit, [&] { return handled_ >= count; });
}

void DispatchThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  // A thread can't join itself, so a stop() called from a job only sets the flag and the loop ends
  // after that job.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool DispatchThread::setup_done() const {
  std::lock_guard lock(mutex_);
  return setup_done_;
}

// Calls may arrive before the start-up hook is done: they wait in the queue until the loop begins
// to take them.
void DispatchThread::submit(std::string name, CallArgs args, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(Job{std::move(name), std::move(args), std::move(reply)});
    ++submitted_;
  }
  cv_.notify_one();
}

void DispatchThread::loop() {
  name_thread("dispatcher");
  // The hook runs on the dispatcher thread, so a slow start-up delays queued calls but not the
  // thread that called start().
  CommandDispatch dispatch = hook_ ? hook_(services_) : CommandDispatch{};
  // With no hook, or a hook that returns an empty function, each call still gets an error reply
  // instead of an exception from calling an empty std::function.
  if (!dispatch) dispatch = [](const std::string&, CallArgs&) {
    return CommandResult::error("Le programme n'est pas prêt.");
  };
  // Shared ownership lets a detached background thread keep the function alive after this object
  // is gone.
  dispatch_ = std::make_shared<const CommandDispatch>(std::move(dispatch));
  {
    std::lock_guard lock(mutex_);
    setup_done_ = true;
  }
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stop_ || !ready_.empty(); });
      // Stopping wins over pending work: jobs still in the queue are left without a reply. That is
      // why finish_run calls wait_idle before stop.
      if (stop_) return;
      job = std::move(ready_.front());
      ready_.pop_front();
      // Set under the same lock as the pop. Otherwise idle() could see an empty queue and no
      // running job while this one is about to start.
      busy_ = true;
    }
    run_job(std::move(job));
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
      ++handled_;
    }
    // Waiters may be waiting for different totals, so all of them are woken to test their own.
    handled_cv_.notify_all();
  }
}

void DispatchThread::run_job(Job job) {
  if (is_background_ && is_background_(job.name)) {
    auto dispatch = dispatch_;
    // The job is shared with the new thread instead of moved into it, so if the thread can't be
    // created, its reply is still here to report the error.
    auto shared = std::make_shared<Job>(std::move(job));
    try {
      std::thread([dispatch, shared] {
        name_thread("background-task");
        shared->reply((*dispatch)(shared->name, shared->args));
        free_replaced();
      }).detach();
    } catch (const std::system_error&) {
      shared->reply(CommandResult::error("Impossible de lancer la tâche de fond."));
    }
    return;
  }
  CommandResult result = (*dispatch_)(job.name, job.args);
  // The arguments were parsed by the thread that sends the reply: they go
  // back with it, with what the command gave to free there, so that memory
  // is given back to the thread that took it, after the reply.
  free_with_reply(std::move(job.args));
  // Must come after the arguments are handed over and before the reply is sent, so that they
  // travel with this result.
  result.after_sending = take_for_reply();
  job.reply(std::move(result));
  free_replaced();
}

// ---- Stopping

void StopHook::set(std::function<std::vector<std::string>()> stop) {
  std::lock_guard lock(mutex_);
  stop_ = std::move(stop);
}

std::vector<std::string> StopHook::run() {
  std::function<std::vector<std::string>()> stop;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but called after it is released, so a hook that calls set() does
    // not deadlock.
    stop = std::move(stop_);
  }
  return stop ? stop() : std::vector<std::string>{};
}

// The caller's own lines in lost come first, then those of the stop hook. A single line from
// either is enough to change the exit code from 0 to kExitSomethingLost.
int finish_run(DispatchThread& dispatcher, StopHook& at_stop, std::vector<std::string> lost) {
  dispatcher.wait_idle();
  dispatcher.stop();
  for (std::string& line : at_stop.run()) lost.push_back(std::move(line));
  for (const std::string& line : lost) std::fprintf(stderr, "Brivane DMX : arrêt : %s\n", line.c_str());
  return lost.empty() ? 0 : kExitSomethingLost;
}

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Handlers can't take arguments, so both ends are global. The -1 values make a read or write fail
// with an error if the pipe could not be made.
int stop_pipe[2] = {-1, -1};

// Made once, by whichever comes first: the catching or a waiter.
bool stop_pipe_ready() {
  static const bool ready = ::pipe2(stop_pipe, O_CLOEXEC) == 0;
  return ready;
}

// Does only what is allowed inside a signal handler: one write. The byte is the signal number, so
// SIGTERM puts 15 in the pipe. errno is restored because the interrupted code may be about to read
// it.
void on_stop_signal(int signo) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(signo);
  (void)!::write(stop_pipe[1], &b, 1);
  errno = saved;
}

}  // namespace

void catch_stop_signals() {
  static bool caught = false;
  // The pipe has to exist before a handler is installed, since the handler writes to it and can't
  // create it.
  if (caught || !stop_pipe_ready()) return;
  caught = true;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // System calls that can be resumed are restarted after the handler instead of failing with EINTR
  // in unrelated code.
  sa.sa_flags = SA_RESTART;
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : kStopSignals) {
    ::sigaction(s, &sa, nullptr);
    sigaddset(&stops, s);
  }
  // A parent may have left them blocked: a stop sent while they were is
  // heard now, once it is caught.
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

// From here a further stop signal takes its default action and ends the process at once. Bytes
// already in the pipe remain readable. A later catch_stop_signals() does nothing, as its flag
// stays set.
void release_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
}

bool stop_signal_pending() {
  if (!stop_pipe_ready()) return false;
  // The zero timeout makes this a check without waiting. The byte is not read, so
  // wait_for_stop_signal() still finds it.
  pollfd p{stop_pipe[0], POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Blocks until a byte arrives and consumes it, so two signals take two calls. The result is the
// signal number, for example 2 for SIGINT.
int wait_for_stop_signal() {
  unsigned char b = 0;
  (void)stop_pipe_ready();
  while (true) {
    const ssize_t n = ::read(stop_pipe[0], &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    // No pipe: nothing will ever wake us.
    while (true) ::pause();
  }
}

// ---- Window state without a window

bool HeadlessWindow::is_fullscreen() {
  // With no real window, the flag is just the last value set; the mutex is there because setter
  // and reader may be on different threads.
  std::lock_guard lock(mutex_);
  return fullscreen_;
}
void HeadlessWindow::set_fullscreen(bool on) {
  std::lock_guard lock(mutex_);
  fullscreen_ = on;
}
void HeadlessWindow::set_title(const std::string& title) {
  std::lock_guard lock(mutex_);
  title_ = title;
}
std::string HeadlessWindow::title() {
  std::lock_guard lock(mutex_);
  return title_;
}

// ---- Events

void EventHub::set_deliver(Deliver deliver) {
  std::lock_guard lock(mutex_);
  deliver_ = std::move(deliver);
}

void EventHub::set_on_listen(OnListen on_listen) {
  std::lock_guard lock(mutex_);
  on_listen_ = std::move(on_listen);
}

std::uint32_t EventHub::listen(std::string event, std::uint32_t handler, std::uint64_t page) {
  OnListen told;
  std::uint32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // New listeners are added at the end, so the first entry is the oldest. At 1024 it gives way
    // to the new one, whichever page it belongs to.
    if (listeners_.size() >= kMaxListeners) listeners_.erase(listeners_.begin());
    id = next_id_++;
    listeners_.push_back({id, event, handler, page});
    // The callback is copied here and called once the mutex is free, so it can use the hub itself.
    // The listener is already registered by then, and an event emitted from the callback reaches
    // it.
    told = on_listen_;
  }
  if (told) told(event, page);
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both the id and the event name must match. A known id under another event's name removes
  // nothing and reports no error.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventHub::forget_page(std::uint64_t page) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.page == page; });
}

// Lists a page once however many listeners it has, in the order of its first match.
std::vector<std::uint64_t> EventHub::pages_listening(const std::string& event) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> pages;
  for (const auto& l : listeners_)
    if (l.event == event && std::find(pages.begin(), pages.end(), l.page) == pages.end()) pages.push_back(l.page);
  return pages;
}

std::size_t EventHub::listener_count() {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

void EventHub::emit(const std::string& event, const std::string& payload_json) { deliver(event, payload_json, nullptr); }

void EventHub::emit_to(std::uint64_t page, const std::string& event, const std::string& payload_json) {
  deliver(event, payload_json, &page);
}

// A null page means every page. Two listeners for one event on the same page get two messages,
// each with its own handler and id.
void EventHub::deliver(const std::string& event, const std::string& payload_json, const std::uint64_t* page) {
  std::vector<std::pair<std::string, std::uint64_t>> messages;
  Deliver deliver;
  {
    std::lock_guard lock(mutex_);
    deliver = deliver_;
    auto payload = json::parse(payload_json);
    // Text that doesn't parse is sent as a null payload, so listeners are still told of the event.
    if (!payload) payload = json::Json(nullptr);
    for (const auto& l : listeners_) {
      if (l.event != event || (page && l.page != *page)) continue;
      json::Json m = {{"event", event}, {"handler", l.handler}, {"id", l.id}, {"payload", *payload}};
      messages.emplace_back(json::dump_compact(m), l.page);
    }
  }
  if (!deliver) return;
  // Sent outside the lock so that the callback may call the hub. A listener removed after the
  // messages were built can still receive this one.
  for (const auto& [m, to] : messages) deliver(m, to);
}

// ---- The check and the host commands

std::optional<CallParts> read_call(std::string_view text, std::string* error, std::string* whole) {
  CallParts parts;
  // The quick path finds where each member lies and parses only id and cmd; args stays as text, so
  // large arguments aren't turned into a tree here.
  if (auto members = json::members_of(text, {kMaxCallDepth, kMaxCallBytes})) {
    const json::MemberSpan* args = nullptr;
    for (const auto& m : *members) {
      // Checked with the call: each value parses.
      if (m.key == "id") parts.id = json::parse(text.substr(m.begin, m.size));
      else if (m.key == "cmd") parts.cmd = json::parse(text.substr(m.begin, m.size));
      else if (m.key == "args") args = &m;
    }
    // The span was measured in text, so whole must hold that same text. The move comes after the
    // loop because text may be a view of whole.
    if (args)
      parts.args = whole ? CallArgs::of_text(std::move(*whole), args->begin, args->size)
                         : CallArgs::of_text(std::string(text.substr(args->begin, args->size)), 0, args->size);
    return parts;
  }
  std::string why;
  // Reached when the quick path yields nothing. It either supplies the reason for the failure or
  // reads the call in full. Valid JSON that isn't an object gives empty parts, not a failure.
  auto call = json::parse(text, &why, {kMaxCallDepth, kMaxCallBytes});
  if (!call) {
    if (error) *error = std::move(why);
    return std::nullopt;
  }
  if (call->is_object()) {
    if (auto it = call->find("id"); it != call->end()) parts.id = std::move(*it);
    if (auto it = call->find("cmd"); it != call->end()) parts.cmd = std::move(*it);
    if (auto it = call->find("args"); it != call->end()) parts.args = CallArgs(std::move(*it));
  }
  return parts;
}

void Host::call(const CallSite& site, std::string name, CallArgs args, Reply reply) {
  context::CallSite cs{site.window_label, site.webview_label, site.local};
  // Comes before the split so that host commands are subject to permissions too. A refusal is
  // answered on the calling thread and never enters the queue.
  if (context::check_call(ctx_.permissions, name, cs) == context::CheckOutcome::Refused) {
    reply(CommandResult::error(context::acl_refusal(name)));
    return;
  }
  if (context::is_host_command(name)) {
    reply(host_command(name, args.tree(), site.page));
    return;
  }
  dispatcher_.submit(std::move(name), std::move(args), std::move(reply));
}

CommandResult Host::host_command(const std::string& name, const json::Json& given, std::uint64_t page) {
  static const json::Json kNone = json::Json::object();
  // Null arguments are treated as an empty object, so a command that needs a key reports it as
  // missing. Other types, such as an array, are refused.
  if (!given.is_null() && !given.is_object())
    return CommandResult::error(invalid_args_text(name, "args", "un objet est attendu"));
  const json::Json* args = given.is_null() ? &kNone : &given;

  // The helpers return an error to pass on, or nothing on success with out filled in. Callers
  // therefore return early when the optional holds a value.
  auto text_arg = [&](const char* key, std::string& out) -> std::optional<CommandResult> {
    auto it = args->find(key);
    if (it == args->end()) return CommandResult::error(missing_key_text(name, key));
    if (!it->is_string()) return CommandResult::error(invalid_args_text(name, key, "une chaîne est attendue"));
    out = it->get<std::string>();
    return std::nullopt;
  };
  auto u32_arg = [&](const char* key, std::uint32_t& out) -> std::optional<CommandResult> {
    auto it = args->find(key);
    if (it == args->end()) return CommandResult::error(missing_key_text(name, key));
    // Compared in 64 bits before narrowing: 4294967296 is refused here, whereas the cast alone
    // would turn it into 0. Negative numbers fail the unsigned test.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xffffffffu)
      return CommandResult::error(invalid_args_text(name, key, "un entier de 0 à 4294967295 est attendu"));
    out = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    return std::nullopt;
  };
  auto window_label = [&]() -> std::optional<CommandResult> {
    std::string label;
    if (auto e = text_arg("label", label)) return e;
    if (label != context::kMainWindowLabel) return CommandResult::error("Fenêtre inconnue : " + label);
    return std::nullopt;
  };

  // Results are JSON text, hence the dump that puts quotes round the version, and the literal
  // "true" or "null" in the branches below.
  if (name == "plugin:app|version") return CommandResult::value(json::dump_compact(json::Json(ctx_.config.version)));
  if (name == "plugin:window|is_fullscreen") {
    if (auto e = window_label()) return *e;
    return CommandResult::value(window_.is_fullscreen() ? "true" : "false");
  }
  if (name == "plugin:window|set_fullscreen") {
    if (auto e = window_label()) return *e;
    auto it = args->find("value");
    if (it == args->end()) return CommandResult::error(missing_key_text(name, "value"));
    if (!it->is_boolean()) return CommandResult::error(invalid_args_text(name, "value", "un booléen est attendu"));
    window_.set_fullscreen(it->get<bool>());
    return CommandResult::value("null");
  }
  if (name == "plugin:window|set_title") {
    if (auto e = window_label()) return *e;
    std::string title;
    if (auto e = text_arg("value", title)) return *e;
    window_.set_title(title);
    return CommandResult::value("null");
  }
  if (name == "plugin:event|listen") {
    std::string event;
    std::uint32_t handler = 0;
    if (auto e = text_arg("event", event)) return *e;
    if (!valid_event_name(event)) return CommandResult::error(invalid_args_text(name, "event", "nom d'événement invalide"));
    if (auto e = u32_arg("handler", handler)) return *e;
    // The id returned here is what the page must give back as eventId, along with the same event
    // name, to stop listening.
    return CommandResult::value(std::to_string(events_.listen(std::move(event), handler, page)));
  }
  if (name == "plugin:event|unlisten") {
    std::string event;
    std::uint32_t id = 0;
    if (auto e = text_arg("event", event)) return *e;
    if (auto e = u32_arg("eventId", id)) return *e;
    events_.unlisten(event, id);
    return CommandResult::value("null");
  }
  // Catches a name that counts as a host command but has no branch above.
  return CommandResult::error("La commande " + name + " n'est pas disponible ici.");
}

}  // namespace brivane::host
