/*
 * Turns the embedded JSON command table into specs on first use and answers lookups by name from
 * them. Both public lookups go through table(), whose static result is built once and not changed
 * afterwards, so the returned pointers and span stay valid while the program runs. A fault found
 * while loading prints a reason and aborts.
 */
#include "app/command_names.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "json/json.hpp"

namespace brivane {

extern const std::string_view kCommandTableText;

namespace {

constexpr std::size_t kMaxNameLength = 32;

// Lengths run from 0 to 32. The extra slot, 33, lets group[len + 1] close the range for length 32.
struct Table {
  std::vector<CommandSpec> commands;
  // commands[group[len] .. group[len + 1]) have names of length len.
  std::array<std::size_t, kMaxNameLength + 2> group{};
};

[[noreturn]] void bad_table(const std::string& why) {
  std::fprintf(stderr, "command table: %s\n", why.c_str());
  std::abort();
}

Table load() {
  std::string error;
  auto doc = json::parse(kCommandTableText, &error);
  if (!doc || !doc->is_object() || !doc->contains("commands")) bad_table(error.empty() ? "no commands" : error);
  Table t;
  for (const auto& c : (*doc)["commands"]) {
    CommandSpec spec;
    spec.index = t.commands.size();
    spec.name = c.at("name").get<std::string>();
    for (const auto& a : c.at("args"))
      spec.args.push_back({a.at("key").get<std::string>(), a.at("type").get<std::string>(),
                           a.value("null", false)});
    spec.reply = c.at("reply").get<std::string>();
    spec.needs_state = c.at("state").get<bool>();
    spec.own_task = c.at("thread").get<std::string>() == "task";
    if (c.contains("stateAfter")) {
      const auto after = c["stateAfter"].get<std::string>();
      std::size_t i = 0;
      while (i < spec.args.size() && spec.args[i].key != after) ++i;
      if (i == spec.args.size()) bad_table(spec.name + ": stateAfter names no argument");
      // Stored as a count of arguments read, not a position: naming the second argument (i = 1)
      // gives 2, and 0 keeps meaning before the first.
      spec.state_after = i + 1;
    }
    if (spec.name.empty() || spec.name.size() > kMaxNameLength) bad_table("name length of " + spec.name);
    // The grouping below is a single forward pass, so a shorter name after a longer one would fall
    // into no group and never match.
    if (!t.commands.empty() && t.commands.back().name.size() > spec.name.size())
      bad_table(spec.name + " is out of length order");
    t.commands.push_back(std::move(spec));
  }
  std::size_t i = 0;
  // Name lengths 3, 3, 5 give group[3] = 0, group[4] = group[5] = 2 and group[6] = 3, so length 4
  // is an empty range.
  for (std::size_t len = 0; len <= kMaxNameLength + 1; ++len) {
    t.group[len] = i;
    while (i < t.commands.size() && t.commands[i].name.size() == len) ++i;
  }
  return t;
}

const Table& table() {
  static const Table t = load();
  return t;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table().commands; }

const CommandSpec* match_command(std::string_view name) {
  const Table& t = table();
  const std::size_t len = name.size();
  // Anything longer would index past group.
  if (len > kMaxNameLength) return nullptr;
  for (std::size_t i = t.group[len]; i < t.group[len + 1]; ++i)
    if (t.commands[i].name == name) return &t.commands[i];
  return nullptr;
}

bool is_background_command(std::string_view name) {
  const CommandSpec* c = match_command(name);
  return c && c->own_task;
}

}  // namespace brivane
