#include "host/run.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include <pthread.h>

#include "base/atomic_file.hpp"
#include "base/folder_lock.hpp"
#include "host/command_key.hpp"
#include "host/http_host.hpp"
#include "host/live_notices.hpp"
#include "host/window.hpp"
#include "app/command_names.hpp"
#include "storage/show_state.hpp"

namespace brivane::host {

namespace {

constexpr std::size_t kContextStack = 8u << 20;  // 8 MiB
constexpr const char* kStartFailure = "impossible de lancer Brivane DMX";

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::cout.flush();
  // Background threads are still running: no static destructor may run under them.
  std::_Exit(code);
}

[[noreturn]] void fail_start(const std::string& detail) {
  std::fprintf(stderr, "%s : %s\n", kStartFailure, detail.c_str());
  end_process(101);
}

struct ContextJob {
  const context::AssetTable* table;
  std::optional<context::AppContext> result;
  std::string failure;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->result.emplace(context::build_generated_context(*job->table));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "erreur inconnue";
  }
  return nullptr;
}

context::AppContext build_context_on_own_thread() {
  ContextJob job{&context::embedded_asset_table(), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "impossible de créer un fil d'exécution avec une pile de 8 Mio : %s\n", std::strerror(rc));
    end_process(101);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "le contexte de l'application a échoué pendant sa création : %s\n", job.failure.c_str());
    end_process(101);
  }
  return std::move(*job.result);
}

[[noreturn]] void run_headless(const context::AppContext& ctx, std::string key, SetupHook setup,
                               std::uint16_t port) {
  auto window = std::make_shared<HeadlessWindow>(ctx.main_window().title);
  auto events = std::make_shared<EventHub>();
  auto notices = std::make_shared<LiveNotices>(*events);
  HostServices services;
  services.file_dialog = std::make_shared<CancelledFileDialog>();
  services.emit = [events](const std::string& e, const std::string& p) { events->emit(e, p); };
  services.data_folder = app_data_folder();
  services.live = [notices](std::uint64_t status, std::uint64_t output, std::uint64_t tubes) {
    notices->moved(status, output, tubes);
  };
  auto dispatcher = std::make_shared<DispatchThread>(std::move(setup), services,
                                                 [](std::string_view n) { return is_background_command(n); });
  auto host = std::make_shared<Host>(ctx, *window, *dispatcher, *events);
  auto http = std::make_shared<HttpHost>(*host, std::move(key));
  if (!http->bind(port)) fail_start("le port local ne peut pas être ouvert");
  events->set_deliver([http](const std::string& m, std::uint64_t page) { http->push_event(m, page); });
  try {
    dispatcher->start();
    http->start();
  } catch (const std::exception& e) {
    fail_start(e.what());
  }
  std::printf("Brivane DMX : %s\n", http->page_address().c_str());
  std::fflush(stdout);
  // The host's loop runs until a stop signal; the calls already sent are
  // read, handled and answered, and the program's threads stopped, before
  // the process ends. Code 0 only when no call was dropped.
  wait_for_stop_signal();
  auto dropped = http->finish_calls(*dispatcher);
  end_process(finish_run(*dispatcher, *services.at_stop, std::move(dropped)));
}

// A second program on a data folder in use would overwrite the first one's
// files, and so would any program started where the lock cannot be taken:
// it says why and ends before it touches any.
void refuse_folder(const std::filesystem::path& folder, const FolderLock& lock, bool with_window) {
  std::string text;
  if (lock.state == FolderLock::State::InUse) {
    text = "Brivane DMX est déjà ouvert sur le dossier de données " + brivane::path_text(folder);
    if (!lock.holder.empty()) text += " (programme n° " + lock.holder + ")";
    text += ". Ferme-le avant d'en lancer un autre.";
  } else if (lock.state == FolderLock::State::NoFolder) {
    text = "Brivane DMX ne peut pas créer son dossier de données " + brivane::path_text(folder) + " (" + lock.why +
           "). Vérifie les droits du dossier qui doit le contenir, puis relance Brivane DMX.";
  } else {
    text = "Brivane DMX ne peut pas verrouiller son dossier de données : le fichier " + brivane::path_text(lock.file) +
           " ne peut pas servir de verrou (" + lock.why +
           "), et sans lui un deuxième Brivane DMX pourrait écrire le même show. Remplace-le par un fichier "
           "ordinaire que tu peux modifier, ou supprime-le (il sera recréé), puis relance Brivane DMX.";
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  // Nothing to finish: a stop ends it at once, its message box open or not.
  release_stop_signals();
  if (with_window) show_start_message(text);
  end_process(1);
}

}  // namespace

std::optional<RunOptions> parse_run_options(const std::vector<std::string>& args, std::string* error) {
  RunOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-window") {
      o.no_window = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--port" || a.starts_with("--port=")) {
      std::string v;
      if (a == "--port") {
        if (i + 1 >= args.size()) {
          if (error) *error = "--port attend un numéro de port";
          return std::nullopt;
        }
        v = args[++i];
      } else {
        v = a.substr(7);
      }
      unsigned n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc{} || p != v.data() + v.size() || n == 0 || n > 65535) {
        if (error) *error = "port invalide : " + v;
        return std::nullopt;
      }
      o.port = static_cast<std::uint16_t>(n);
    } else {
      if (error) *error = "option inconnue : " + a;
      return std::nullopt;
    }
  }
  return o;
}

int run(int argc, char** argv, SetupHook setup) {
  catch_stop_signals();  // main has done so already; here for any other entry
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  auto options = parse_run_options(args, &error);
  if (!options) {
    std::fprintf(stderr, "Brivane DMX : %s\n", error.c_str());
    return 2;
  }
  if (options->version) {
    std::printf("Brivane DMX %s\n", context::kVersion);
    return 0;
  }

  const bool has_display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  const bool with_window = !options->no_window && has_display && desktop_window_available();

  // The folder this run writes: held until the process ends.
  const auto data_folder = app_data_folder();
  if (const auto folder = data_folder ? data_folder : fallback_data_folder()) {
    const FolderLock lock = lock_folder_for_run(*folder);
    if (lock.state != FolderLock::State::Held) refuse_folder(*folder, lock, with_window);
  }

  std::string key;
  try {
    key = make_command_key();
  } catch (const std::exception& e) {
    fail_start(e.what());
  }

  context::AppContext ctx = build_context_on_own_thread();
  // The context lives for the whole run and is never released.
  auto* held = new context::AppContext(std::move(ctx));
  // Stopped during the start: nothing has been read or written yet, and
  // the folder's lock goes with the process.
  if (stop_signal_pending()) end_process(0);

  if (with_window) {
    const int code = run_desktop_window(*held, key, setup);
    if (code >= 0) end_process(code);
  }
  run_headless(*held, std::move(key), std::move(setup), options->port.value_or(kDefaultHttpPort));
}

}  // namespace brivane::host
