/*
 * Carries a named call to its reply. Text arguments are first read straight into the body's C++
 * types; if that gives up, they are parsed into a tree and go through run(), where already parsed
 * arguments start. Both ways end in the registry's runner for the command and then in
 * after_call(), which wakes the live watch.
 */
#include "app/dispatcher.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/command_args.hpp"
#include "app/command_registry.hpp"

namespace brivane {

void Dispatcher::manage(std::shared_ptr<AppState> state) {
  std::lock_guard lock(state_mutex_);
  state_ = std::move(state);
}

std::shared_ptr<AppState> Dispatcher::state() const {
  std::lock_guard lock(state_mutex_);
  // Returns a copy of the pointer, so a call keeps its state alive even if manage() replaces it
  // meanwhile.
  return state_;
}

CommandResult Dispatcher::invoke(std::string_view name, std::string_view args_json) {
  // Checked before the arguments, so an unknown name with malformed JSON is answered as not found.
  if (!match_command(name)) return CommandResult::error(command_not_found_text(name));
  // The text's way first; whatever it gives up on goes the tree's way, which
  // answers every fault with its own text.
  if (auto result = run_text(name, args_json)) return std::move(*result);
  std::string error;
  auto json_args = CommandArgs::parse(name, args_json, error);
  if (!json_args) return CommandResult::error(error);
  return invoke(name, std::move(*json_args));
}

CommandResult Dispatcher::invoke(std::string_view name, const json::Json& given) {
  return run(name, const_cast<json::Json&>(given), false);  // read only: not movable
}

CommandResult Dispatcher::invoke(std::string_view name, json::Json&& given) { return run(name, given, true); }

CommandResult Dispatcher::invoke(std::string_view name, CallArgs&& given) {
  if (given.has_text()) return invoke(name, given.text());
  return run(name, given.tree(), true);
}

const CommandRegistry& Dispatcher::registry() const {
  const CommandRegistry& registry = command_registry();
  if (!registry.problems().empty()) {
    // A registration that disagrees with the command table is a build fault.
    for (const auto& p : registry.problems()) std::fprintf(stderr, "command table: %s\n", p.c_str());
    std::abort();
  }
  return registry;
}

std::optional<CommandResult> Dispatcher::run_text(std::string_view name, std::string_view args_json) {
  const CommandSpec* spec = match_command(name);
  if (!spec) return std::nullopt;
  // The runner is never null here: registry() aborts if any table row lacks a body. The state is
  // passed as a function so that it is looked up only for commands that need it.
  auto result = (*registry().text_runner(*spec))(*spec, args_json, services_, [this] { return state(); });
  // An error reply, such as for missing state, counts as a result too and is not tried again
  // through the tree.
  if (result) after_call(name);
  return result;
}

CommandResult Dispatcher::run(std::string_view name, json::Json& given, bool movable) {
  const CommandSpec* spec = match_command(name);
  if (!spec) return CommandResult::error(command_not_found_text(name));
  const CommandRegistry& registry = this->registry();
  // Null stands for no arguments and becomes an empty object below; an array or a plain value is
  // refused before anything runs.
  if (!given.is_null() && !given.is_object())
    return CommandResult::error("invalid args for command `" + std::string(name) +
                                "`: the arguments must be a JSON object");
  static const json::Json kNone = json::Json::object();
  CommandArgs args = given.is_null() ? CommandArgs(name, kNone) : CommandArgs(name, given, movable);
  CommandResult result = (*registry.runner(*spec))(*spec, args, services_, [this] { return state(); });
  after_call(name);
  return result;
}

// Also runs after a failed call: a poke only makes the watch compare versions, so a needless one
// sends nothing.
void Dispatcher::after_call(std::string_view name) {
  // What the page shows may have moved (the live watch looks); the feed's own reads move nothing.
  if (name != "get_status" && name != "get_output" && name != "tube_preview")
    if (auto app = state(); app && app->engine) app->engine->changed.poke();
}

}  // namespace brivane
