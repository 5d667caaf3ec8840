#include "host/host.hpp"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include <pthread.h>

#include "json/json.hpp"

namespace brivane::host {

namespace {

// Long enough for the largest call body to arrive over loopback.
constexpr auto kGapTimeout = std::chrono::seconds(2);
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

std::string invalid_args(std::string_view name, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += name;
  out += "`: ";
  out += reason;
  return out;
}

std::string missing_key(std::string_view name, std::string_view key) {
  std::string out = "command ";
  out += name;
  out += " missing required key ";
  out += key;
  return out;
}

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

// ---- Dispatcher

Dispatcher::Dispatcher(SetupHook hook, HostServices services, std::function<bool(std::string_view)> is_background)
    : hook_(std::move(hook)), services_(std::move(services)), is_background_(std::move(is_background)) {}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Dispatcher::start() { thread_ = std::thread([this] { loop(); }); }

bool Dispatcher::setup_done() const {
  std::lock_guard lock(mutex_);
  return setup_done_;
}

void Dispatcher::submit(std::optional<std::uint64_t> seq, std::string name, std::string args, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    Job job{std::move(name), std::move(args), std::move(reply)};
    if (!seq) {
      ready_.push_back(std::move(job));
    } else if (*seq < next_seq_) {
      ready_.push_back(std::move(job));  // came after its gap was skipped: run it now
    } else {
      waiting_.emplace(*seq, std::move(job));
      release_in_order();
    }
  }
  cv_.notify_all();
}

// Moves the waiting calls that now follow in order to the ready queue, and
// starts the gap clock again when some are still waiting. Called with mutex_ held.
void Dispatcher::release_in_order() {
  while (!waiting_.empty() && waiting_.begin()->first == next_seq_) {
    ready_.push_back(std::move(waiting_.begin()->second));
    waiting_.erase(waiting_.begin());
    ++next_seq_;
  }
  gap_since_.reset();
  if (!waiting_.empty()) gap_since_ = std::chrono::steady_clock::now();
}

void Dispatcher::loop() {
  name_thread("dispatcher");
  CommandDispatch dispatch = hook_ ? hook_(services_) : CommandDispatch{};
  if (!dispatch) dispatch = [](const std::string&, std::string_view) {
    return CommandResult::error("Le programme n'est pas prêt.");
  };
  dispatch_ = std::make_shared<const CommandDispatch>(std::move(dispatch));
  {
    std::lock_guard lock(mutex_);
    setup_done_ = true;
  }
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      while (true) {
        if (stop_) return;
        if (!ready_.empty()) break;
        if (gap_since_) {
          if (std::chrono::steady_clock::now() - *gap_since_ >= kGapTimeout && !waiting_.empty()) {
            // A call that never arrived must not hold up those behind it.
            next_seq_ = waiting_.begin()->first;
            release_in_order();
            continue;
          }
          cv_.wait_until(lock, *gap_since_ + kGapTimeout);
        } else {
          cv_.wait(lock);
        }
      }
      job = std::move(ready_.front());
      ready_.pop_front();
    }
    run_job(std::move(job));
  }
}

void Dispatcher::run_job(Job job) {
  if (is_background_ && is_background_(job.name)) {
    auto dispatch = dispatch_;
    auto shared = std::make_shared<Job>(std::move(job));
    try {
      std::thread([dispatch, shared] {
        name_thread("background-task");
        shared->reply((*dispatch)(shared->name, shared->args));
      }).detach();
    } catch (const std::system_error&) {
      shared->reply(CommandResult::error("Impossible de lancer la tâche de fond."));
    }
    return;
  }
  job.reply((*dispatch_)(job.name, job.args));
}

// ---- Window state without a window

bool HeadlessWindow::is_fullscreen() {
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

std::uint32_t EventHub::listen(std::string event, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  if (listeners_.size() >= kMaxListeners) listeners_.erase(listeners_.begin());
  const std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(event), handler});
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

std::size_t EventHub::listener_count() {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

void EventHub::emit(const std::string& event, const std::string& payload_json) {
  std::vector<std::string> messages;
  Deliver deliver;
  {
    std::lock_guard lock(mutex_);
    deliver = deliver_;
    auto payload = json::parse(payload_json);
    if (!payload) payload = json::Json(nullptr);
    for (const auto& l : listeners_) {
      if (l.event != event) continue;
      json::Json m = {{"event", event}, {"handler", l.handler}, {"id", l.id}, {"payload", *payload}};
      messages.push_back(json::dump_compact(m));
    }
  }
  if (!deliver) return;
  for (const auto& m : messages) deliver(m);
}

// ---- The check and the host commands

void Host::call(const CallSite& site, std::string name, std::string args_json, std::optional<std::uint64_t> seq,
                Reply reply) {
  context::CallSite cs{site.window_label, site.webview_label, site.local};
  if (context::check_call(ctx_.permissions, name, cs) == context::CheckOutcome::Refused) {
    reply(CommandResult::error(context::acl_refusal(name)));
    return;
  }
  if (context::is_host_command(name)) {
    reply(host_command(name, args_json));
    return;
  }
  dispatcher_.submit(seq, std::move(name), std::move(args_json), std::move(reply));
}

CommandResult Host::host_command(const std::string& name, std::string_view args_json) {
  std::string err;
  auto args = json::parse(args_json, &err, {kMaxCallDepth, kMaxCallBytes});
  if (!args) return CommandResult::error(invalid_args(name, "args", err));
  if (args->is_null()) args = json::Json::object();
  if (!args->is_object()) return CommandResult::error(invalid_args(name, "args", "un objet est attendu"));

  auto text_arg = [&](const char* key, std::string& out) -> std::optional<CommandResult> {
    auto it = args->find(key);
    if (it == args->end()) return CommandResult::error(missing_key(name, key));
    if (!it->is_string()) return CommandResult::error(invalid_args(name, key, "une chaîne est attendue"));
    out = it->get<std::string>();
    return std::nullopt;
  };
  auto u32_arg = [&](const char* key, std::uint32_t& out) -> std::optional<CommandResult> {
    auto it = args->find(key);
    if (it == args->end()) return CommandResult::error(missing_key(name, key));
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xffffffffu)
      return CommandResult::error(invalid_args(name, key, "un entier de 0 à 4294967295 est attendu"));
    out = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    return std::nullopt;
  };
  auto window_label = [&]() -> std::optional<CommandResult> {
    std::string label;
    if (auto e = text_arg("label", label)) return e;
    if (label != context::kMainWindowLabel) return CommandResult::error("Fenêtre inconnue : " + label);
    return std::nullopt;
  };

  if (name == "plugin:app|version") return CommandResult::value(json::dump_compact(json::Json(ctx_.config.version)));
  if (name == "plugin:window|is_fullscreen") {
    if (auto e = window_label()) return *e;
    return CommandResult::value(window_.is_fullscreen() ? "true" : "false");
  }
  if (name == "plugin:window|set_fullscreen") {
    if (auto e = window_label()) return *e;
    auto it = args->find("value");
    if (it == args->end()) return CommandResult::error(missing_key(name, "value"));
    if (!it->is_boolean()) return CommandResult::error(invalid_args(name, "value", "un booléen est attendu"));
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
    if (!valid_event_name(event)) return CommandResult::error(invalid_args(name, "event", "nom d'événement invalide"));
    if (auto e = u32_arg("handler", handler)) return *e;
    return CommandResult::value(std::to_string(events_.listen(std::move(event), handler)));
  }
  if (name == "plugin:event|unlisten") {
    std::string event;
    std::uint32_t id = 0;
    if (auto e = text_arg("event", event)) return *e;
    if (auto e = u32_arg("eventId", id)) return *e;
    events_.unlisten(event, id);
    return CommandResult::value("null");
  }
  return CommandResult::error("La commande " + name + " n'est pas disponible ici.");
}

}  // namespace brivane::host
