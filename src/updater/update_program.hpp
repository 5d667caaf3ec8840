// Replacing the program file with a verified release, and starting it again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

// The running program's file (/proc/self/exe), or the French reason it is unknown.
std::optional<std::filesystem::path> running_program(std::string* error);

// Writes `bytes` beside `program` under a temporary name, flushes it to disk,
// gives it the old file's permissions and renames it over `program`, so the
// program file is at every moment either the old one or the new one whole.
// Nothing on success, else the French reason (the old file is untouched).
std::optional<std::string> replace_program_file(const std::filesystem::path& program,
                                                std::string_view bytes);

// Executes `program` in place of this process with this process's own
// arguments; every other descriptor is closed on the way. Returns only when
// that fails, with the French reason.
std::string restart_program(const std::filesystem::path& program);

}  // namespace brivane
