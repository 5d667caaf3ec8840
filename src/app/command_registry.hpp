// One registration per command: the C++ types of its arguments, its body and
// how the body reaches the state. Keys, reading order, the state flag and the
// thread come from the command table; registering checks the C++ types
// against the table's, so the two cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "app/command.hpp"
#include "app/command_args.hpp"
#include "app/command_names.hpp"

namespace brivane {

struct CommandServices;

// What a body may reach besides its arguments.
class CommandContext {
 public:
  CommandContext(AppState* app, CommandServices& services) : app_(app), services_(services) {}
  // Only for commands whose table row says they need the state: the
  // dispatcher has looked it up before the body runs.
  AppState& app() const { return *app_; }
  CommandServices& services() const { return services_; }

 private:
  AppState* app_;
  CommandServices& services_;
};

// The table's name for the C++ type of an argument.
template <class T>
struct ArgType;
#define BRIVANE_ARG_TYPE(T, NAME) \
  template <>                     \
  struct ArgType<T> {             \
    static std::string name() { return NAME; } \
  }
BRIVANE_ARG_TYPE(bool, "bool");
BRIVANE_ARG_TYPE(std::uint8_t, "u8");
BRIVANE_ARG_TYPE(std::uint16_t, "u16");
BRIVANE_ARG_TYPE(std::uint32_t, "u32");
BRIVANE_ARG_TYPE(std::uint64_t, "u64");
BRIVANE_ARG_TYPE(float, "f32");
BRIVANE_ARG_TYPE(std::string, "text");
BRIVANE_ARG_TYPE(json::Json, "json");
BRIVANE_ARG_TYPE(JsonObject, "object");
#define BRIVANE_RECORD_ARG(T) BRIVANE_ARG_TYPE(T, #T)
BRIVANE_RECORD_ARG(ValueChange);
BRIVANE_RECORD_ARG(EffectSpec);
BRIVANE_RECORD_ARG(AimPoint);
BRIVANE_RECORD_ARG(Masters);
BRIVANE_RECORD_ARG(MatrixLook);
BRIVANE_RECORD_ARG(FixtureOut);
BRIVANE_RECORD_ARG(ExecutorOut);
BRIVANE_RECORD_ARG(AimSetup);
BRIVANE_RECORD_ARG(ArtNetConfig);
BRIVANE_RECORD_ARG(TubesConfig);
BRIVANE_RECORD_ARG(Generator);
BRIVANE_RECORD_ARG(TubeTest);
BRIVANE_RECORD_ARG(TestPattern);
#undef BRIVANE_RECORD_ARG
#undef BRIVANE_ARG_TYPE
template <class T>
struct ArgType<std::vector<T>> {
  static std::string name() { return "list<" + ArgType<T>::name() + ">"; }
};

template <class T>
struct ArgShape {
  using Value = T;
  static constexpr bool nullable = false;
};
template <class T>
struct ArgShape<std::optional<T>> {
  using Value = T;
  static constexpr bool nullable = true;
};

// A body's result as the reply: nothing is "null", a bool is true or false,
// a module's outcome its JSON text or its failure, bytes are sent raw.
template <class R>
CommandResult to_reply(R&& r) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, bool>)
    return CommandResult::value(r ? "true" : "false");
  else if constexpr (std::is_same_v<T, Outcome>)
    return CommandResult::of(std::forward<R>(r));
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return CommandResult::bytes(std::string(r.begin(), r.end()));
  else
    return CommandResult(std::forward<R>(r));
}
template <class F, class... A>
CommandResult run_body(F& body, A&&... a) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&, A...>>) {
    body(std::forward<A>(a)...);
    return CommandResult::value("null");
  } else {
    return to_reply(body(std::forward<A>(a)...));
  }
}

class CommandRegistry {
 public:
  // Reads the arguments and runs the body. `state` looks the application
  // state up (nothing when none is held).
  using Runner = std::function<CommandResult(const CommandSpec&, CommandArgs&, CommandServices&,
                                             const std::function<std::shared_ptr<AppState>()>& state)>;
  // The same straight from the text of the arguments: nothing when the text
  // reader gave up (a fault, or a form it leaves to the tree), and then
  // nothing has run.
  using TextRunner = std::function<std::optional<CommandResult>(
      const CommandSpec&, std::string_view text, CommandServices&,
      const std::function<std::shared_ptr<AppState>()>& state)>;

  CommandRegistry();

  // A body over the engine, run under the engine lock: body(Engine&, A...).
  template <class... A, class F>
  void engine(std::string_view name, F body) {
    add<A...>(name, true, [body](CommandContext& c, A&... a) mutable {
      std::lock_guard lock(c.app().engine->mutex);
      return run_body(body, c.app().engine->engine, a...);
    });
  }

  // Any other body: body(CommandContext&, A...).
  template <class... A, class F>
  void command(std::string_view name, F body) {
    add<A...>(name, false, [body](CommandContext& c, A&... a) mutable { return run_body(body, c, a...); });
  }

  const Runner* runner(const CommandSpec& spec) const {
    return spec.index < runners_.size() && runners_[spec.index] ? &runners_[spec.index] : nullptr;
  }
  const TextRunner* text_runner(const CommandSpec& spec) const {
    return spec.index < text_runners_.size() && text_runners_[spec.index] ? &text_runners_[spec.index] : nullptr;
  }
  // Registrations that disagree with the table, and table rows without a
  // body: empty in a sound build.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  template <class... A, class F>
  void add(std::string_view name, bool engine_body, F call) {
    const CommandSpec* spec = match_command(name);
    if (!spec) {
      problems_.push_back(std::string(name) + ": not in the command table");
      return;
    }
    if (!check<A...>(*spec, engine_body)) return;
    if (runners_.size() <= spec->index) runners_.resize(spec->index + 1);
    if (text_runners_.size() <= spec->index) text_runners_.resize(spec->index + 1);
    if (runners_[spec->index]) problems_.push_back(spec->name + ": registered twice");
    // One body for both ways in.
    auto body = std::make_shared<F>(std::move(call));
    text_runners_[spec->index] = [body](const CommandSpec& s, std::string_view text, CommandServices& services,
                                        const std::function<std::shared_ptr<AppState>()>& state)
        -> std::optional<CommandResult> {
      std::tuple<std::remove_cvref_t<A>...> values;
      if (!read_text_arguments(s, text, values)) return std::nullopt;
      // Every argument read: the tree's way would look the state up too.
      std::shared_ptr<AppState> held;
      if (s.needs_state) {
        held = state();
        if (!held) return CommandResult::error(state_not_managed_text(s.name));
      }
      CommandContext ctx(held.get(), services);
      return std::apply([&](auto&... v) { return (*body)(ctx, v...); }, values);
    };
    runners_[spec->index] = [body](const CommandSpec& s, CommandArgs& args, CommandServices& services,
                                   const std::function<std::shared_ptr<AppState>()>& state) {
      std::tuple<std::remove_cvref_t<A>...> values;
      std::shared_ptr<AppState> held;
      std::optional<CommandResult> failed;
      auto look_up = [&](std::size_t read) {
        if (failed || !s.needs_state || s.state_after != read) return;
        held = state();
        if (!held) failed = CommandResult::error(state_not_managed_text(s.name));
      };
      auto read_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        look_up(I);
        if (failed) return;
        auto& out = std::get<I>(values);
        using T = std::remove_cvref_t<decltype(out)>;
        const std::string& key = s.args[I].key;
        bool ok = false;
        if constexpr (ArgShape<T>::nullable)
          ok = args.get_optional(key, out);
        else
          ok = args.get(key, out);
        if (!ok) failed = CommandResult::error(args.error());
      };
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (read_one(std::integral_constant<std::size_t, I>{}), ...);
      }(std::index_sequence_for<A...>{});
      look_up(sizeof...(A));
      if (failed) return *failed;
      CommandContext ctx(held.get(), services);
      return std::apply([&](auto&... v) { return (*body)(ctx, v...); }, values);
    };
  }

  // The arguments object's members, each read into the argument of its key;
  // false when the text reader gives up, or when a required argument is
  // missing (the tree's way says so).
  template <class... T>
  static bool read_text_arguments(const CommandSpec& s, std::string_view text, std::tuple<T...>& values) {
    constexpr std::size_t n = sizeof...(T);
    if (json::text_refusal(text, {kMaxArgumentDepth, kMaxArgumentBytes})) return false;
    json::TextReader r(text, {kMaxArgumentDepth, kMaxArgumentBytes});
    std::array<bool, n + 1> seen{};
    std::vector<std::string> others;  // keys of no argument (rare)
    const bool read = r.members([&](std::string_view key) {
      std::size_t index = n;
      for (std::size_t i = 0; i < n && index == n; ++i)
        if (s.args[i].key == key) index = i;
      if (index == n) return r.skip_other(key, others);
      if (seen[index]) return false;  // the parser refuses a key twice
      seen[index] = true;
      bool ok = false;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I == index ? (void)(ok = read_text_argument(r, std::get<I>(values))) : void()), ...);
      }(std::index_sequence_for<T...>{});
      return ok;
    });
    if (!read || !r.done()) return false;
    bool complete = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((complete = complete && (seen[I] || ArgShape<T>::nullable)), ...);
    }(std::index_sequence_for<T...>{});
    return complete;
  }

  // One argument: null or a value for the arguments that may be null.
  template <class T>
  static bool read_text_argument(json::TextReader& r, T& out) {
    if constexpr (ArgShape<T>::nullable) {
      if (r.peek() == 'n') {
        if (!r.literal("null")) return false;
        out.reset();
        return true;
      }
      typename ArgShape<T>::Value v{};
      if (!read_argument_text(r, v)) return false;
      out = std::move(v);
      return true;
    } else {
      return read_argument_text(r, out);
    }
  }

  template <class... A>
  bool check(const CommandSpec& spec, bool engine_body) {
    const std::vector<std::pair<std::string, bool>> types = {
        {ArgType<typename ArgShape<std::remove_cvref_t<A>>::Value>::name(), ArgShape<std::remove_cvref_t<A>>::nullable}...};
    bool ok = true;
    if (types.size() != spec.args.size()) {
      problems_.push_back(spec.name + ": " + std::to_string(types.size()) + " arguments, the table has " +
                          std::to_string(spec.args.size()));
      return false;
    }
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i].first != spec.args[i].type || types[i].second != spec.args[i].nullable) {
        problems_.push_back(spec.name + ": `" + spec.args[i].key + "` is " + types[i].first +
                            (types[i].second ? " or null" : "") + ", the table says " + spec.args[i].type +
                            (spec.args[i].nullable ? " or null" : ""));
        ok = false;
      }
    }
    if (engine_body && !spec.needs_state) {
      problems_.push_back(spec.name + ": an engine body for a command that needs no state");
      ok = false;
    }
    return ok;
  }

  std::vector<Runner> runners_;
  std::vector<TextRunner> text_runners_;
  std::vector<std::string> problems_;
};

// The registry of every command, built once.
const CommandRegistry& command_registry();

}  // namespace brivane
