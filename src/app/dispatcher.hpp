// The command dispatcher: every call of one of the page's commands (the rows
// of command_table.json) arrives here by name with its JSON argument text,
// and leaves as exactly one reply.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/command.hpp"
#include "app/command_names.hpp"
#include "storage/file_dialog.hpp"

namespace brivane {

// What the host lends the commands: its file dialogs, its event channel to
// the page, its live notices and its restart.
struct CommandServices {
  std::shared_ptr<FileDialog> dialog = std::make_shared<CancelledFileDialog>();
  EventSink emit = [](const std::string&, const std::string&) {};
  // Told when the status or output version moved; none: nothing watches.
  LiveSink live;
};

class CommandRegistry;

class Dispatcher {
 public:
  explicit Dispatcher(CommandServices services = {}) : services_(std::move(services)) {}

  // Managed state: set once by setup before the first call is dispatched.
  void manage(std::shared_ptr<AppState> state);
  std::shared_ptr<AppState> state() const;

  // Runs one call and returns its reply. An unknown name gets the host's
  // not-found error and runs nothing. The long commands ("thread": "task"
  // in the command table) block their caller; the host runs them on a task
  // of their own (is_background_command).
  CommandResult invoke(std::string_view name, std::string_view args_json);
  // The same with arguments a transport has already parsed (null: none).
  CommandResult invoke(std::string_view name, const json::Json& args);
  // The same with arguments the caller gives away: JSON arguments (a show
  // document) are moved out of them, not copied.
  CommandResult invoke(std::string_view name, json::Json&& args);
  // A transport's arguments: from their text when they came as text.
  CommandResult invoke(std::string_view name, CallArgs&& args);

  CommandServices& services() { return services_; }

 private:
  CommandResult run(std::string_view name, json::Json& args, bool movable);
  // Reads the arguments straight from their text and runs the call; nothing
  // when the text reader gave up, and then nothing ran.
  std::optional<CommandResult> run_text(std::string_view name, std::string_view args_json);
  const CommandRegistry& registry() const;
  void after_call(std::string_view name);

  CommandServices services_;
  mutable std::mutex state_mutex_;
  std::shared_ptr<AppState> state_;
};

}  // namespace brivane
