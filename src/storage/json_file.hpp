// JSON files of the show state: the one writer and reader with their French
// messages, the show tests every storage command shares, and the file-name
// rules of show files and templates.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.hpp"
#include "base/atomic_file.hpp"

namespace brivane {

// Writes `value` as pretty JSON through a fresh temporary sibling renamed
// over the target; the folder and its missing ancestors are created first.
// Returns nothing on success, else the text shown
// to the user: the system's text alone when the folder cannot be created or
// the rename fails, "Écriture impossible ({target}) : {system text}" when the
// write fails. The target keeps its previous content on every failure.
std::optional<std::string> write_json_file(const std::filesystem::path& path, const json::Json& value);

// Reads one JSON value from a regular file. On failure returns nothing and
// sets `error`: "Lecture impossible ({path}) : {why}" when the file cannot be
// read as UTF-8 text (missing, no access, a folder, a device or pipe, bad
// bytes), "{path} n'est pas un show lisible." when it is not one JSON value.
std::optional<json::Json> read_json_file(const std::filesystem::path& path, std::string& error);

// A file of the data folder that exists as a regular file (never a link or
// a folder) but that read_json_file refuses: what a start-up must not write over.
bool is_damaged_json_file(const std::filesystem::path& path);

// Moves such a file aside in its folder, never over another file:
// "{stem}.damaged-YYYYMMDD-HHMMSS.json" (local time `when`), then "-2",
// "-3"… before ".json" while that name is taken. Returns the new path, or
// the system's text when the rename fails (the file then stays as it was).
std::variant<std::filesystem::path, std::string> move_damaged_aside(const std::filesystem::path& path,
                                                                    std::time_t when);

// A show worth protecting: an object whose "fixtures", or else "scenes", is a
// non-empty array.
bool show_has_content(const json::Json& show);

// Deep equality where 1, -1 and 1.0 are three different kinds of number.
inline bool json_value_eq(const json::Json& a, const json::Json& b) { return json::value_eq(a, b); }

// The dirty flag a show takes: no show -> false; no saved copy -> whether the
// show has content; else whether it differs from the saved copy.
bool dirty_rule(const json::Json* saved, const json::Json* show);
inline bool dirty_rule(const std::optional<json::Json>& saved, const std::optional<json::Json>& show) {
  return dirty_rule(saved ? &*saved : nullptr, show ? &*show : nullptr);
}

// Milliseconds since 1970-01-01 UTC (sub-millisecond part dropped); 0 for a
// time before the epoch.
std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t);
std::uint64_t now_millis();
// The last-modification time of a file (links followed) in those units;
// nothing when it cannot be read. A time before the epoch gives 0.
std::optional<std::uint64_t> file_mtime_millis(const std::filesystem::path& path);

// The last normal component of a path as text; nothing when the path ends in
// ".." or has no such component (a bare root). Trailing "/" and "." are
// skipped.
std::optional<std::string> path_file_name(const std::filesystem::path& path);
// The file name up to its last "." (a leading dot alone does not count):
// Gala.brivane -> Gala, a.json.brivane -> a.json, .brivane -> .brivane,
// Gala. -> Gala. The empty text when the path has no file name.
std::string file_stem(const std::filesystem::path& path);
// The text after the last "." of a file name; nothing when the name has no
// ".", when its only "." is the first character, or for "..".
std::optional<std::string_view> file_extension(std::string_view name);

// A show or template name made safe as a file name: forbidden and control
// characters become spaces, white space runs collapse to one space, dots and
// spaces go from both ends, and at most 60 code points remain, the ends
// trimmed again after the cut. Cleaning a cleaned name gives it back
// unchanged, so a listed name always names its own file. May be empty.
std::string sanitize_file_name(std::string_view name);

}  // namespace brivane
