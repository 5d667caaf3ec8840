// The page's commands as the command table (command_table.json) describes
// them, the one description that the dispatcher registers from and that the
// interface's tests check the page's calls against.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

struct ArgSpec {
  std::string key;   // the page's key
  std::string type;  // u8, u16, u32, u64, f32, bool, text, json, list<T>, a record or word name
  bool nullable = false;  // null or a missing key both mean nothing
};

struct CommandSpec {
  std::size_t index = 0;  // position in command_table()
  std::string name;
  std::vector<ArgSpec> args;  // in reading order
  std::string reply;
  bool needs_state = true;
  // How many arguments are read before the state is looked up (0: first).
  std::size_t state_after = 0;
  // Runs as a task of its own, so a dialog or a download never holds up
  // the commands behind it.
  bool own_task = false;
};

// Every command, grouped by name length in comparison order. Read once from
// the table compiled into the program; a malformed table stops the program.
std::span<const CommandSpec> command_table();

// Exact, case-sensitive match: one branch on the length, then the few
// names of that length compared whole; no hashing, no allocation.
const CommandSpec* match_command(std::string_view name);

bool is_background_command(std::string_view name);

}  // namespace brivane
