// The show-state folder and what lives behind the two storage mutexes of the
// application state: the working show document and the show-file state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"

namespace brivane {

// The show-file state. `current`, `saved` and `saved_at` are all present or
// all absent (mark_show_clean replaces `saved` alone).
struct ShowFiles {
  std::optional<std::uint64_t> saved_at;  // ms since the epoch: last save, or the file's mtime after an open
  std::filesystem::path dir;              // the data folder: files.json, recent.json, autosaves, templates
  std::optional<std::filesystem::path> current;  // the file a save without a path writes to
  std::optional<json::Json> saved;               // the show as last saved, opened or marked clean
  bool dirty = false;                            // the working show differs from `saved`
};

// AppState.show: the working show document exactly as the page last sent it
// (or as show.json held at start). Lock it only to copy or replace the
// document, and never while taking ShowFilesState.
struct WorkingShow {
  std::mutex mutex;
  std::optional<json::Json> doc;
  // Set at start-up, before any command, and fixed for the run: show.json
  // could be neither read nor moved aside, so set_show refuses with this
  // text rather than write over it.
  std::optional<std::string> write_refused;
  // The text of the last set_show whose show.json write failed; cleared by
  // the next one written. At the end of the run it means show.json does not
  // hold the page's last edit.
  std::optional<std::string> unwritten;
};

// AppState.files: every read or write of ShowFiles, files.json, recent.json,
// the backups and the templates happens under this mutex.
struct ShowFilesState {
  std::mutex mutex;
  ShowFiles files;
};

// A copy of the working show taken under its lock; nothing when none is loaded.
std::optional<json::Json> current_show_snapshot(WorkingShow& show);

// What the page sees of ShowFiles.
struct FileStatus {
  std::optional<std::string> path;       // current as text (bad bytes -> U+FFFD)
  std::optional<std::string> file_name;  // its file stem
  bool dirty = false;
  std::optional<std::uint64_t> saved_at;
};

// The caller holds the ShowFilesState lock.
FileStatus file_status(const ShowFiles& files);
// {"path","fileName","dirty","savedAt"} in that order (also get_status "file").
json::OrderedJson file_status_json(const ShowFiles& files);

// Writes files.json = {"current": path text or null} into files.dir; a
// failure only means the current file is not restored after a restart, so it
// is dropped. The caller holds the ShowFilesState lock.
void save_current_file(const ShowFiles& files);

// The folder that stands in when the host has no application data folder:
// "brivane-dmx" in a folder private to this user ($XDG_RUNTIME_DIR when set,
// else {temp}/brivane-dmx-{uid}, made with mode 0700 and checked to be our
// own real folder). When that check fails, a fresh private folder made with
// mkdtemp is used instead; nothing when even that cannot be made.
std::optional<std::filesystem::path> fallback_data_folder();

// The application data folder on this platform: $XDG_DATA_HOME (when
// absolute) else $HOME/.local/share, joined with the application
// identifier; nothing when neither variable gives a folder. Not created.
std::optional<std::filesystem::path> app_data_folder(std::string_view identifier);

// A show-state file found unreadable at start-up: moved aside to `kept_as`,
// or left in place when even that failed (`error`: the system's text).
struct DamagedFile {
  std::string kind;  // "show" (show.json) or "plans" (plans.json)
  std::string file;  // its path as text
  std::optional<std::string> kept_as;
  std::optional<std::string> error;
};

// The show state as start-up leaves it.
struct ShowStateStart {
  std::optional<std::filesystem::path> show_path;   // AppState.show_path
  std::optional<std::filesystem::path> plans_path;  // AppState.plans_path
  std::optional<json::Json> show;                   // AppState.show's document
  std::optional<std::string> show_write_refused;    // AppState.show's write_refused
  std::vector<DamagedFile> damaged;                 // AppState.damaged_at_start
  ShowFiles files;                                  // AppState.files; files.dir is the data folder
};

// Start-up loading, run once before any command: reads show.json (any JSON;
// every failure means no working show), copies it byte for byte to
// show.prev.json (keeping its mtime) when it has content, restores the
// current show file named by files.json (any readable JSON), and sets the
// dirty flag. A show.json or plans.json that is a regular file but cannot
// be read or parsed is moved aside first (move_damaged_aside) and listed in
// `damaged`; when it cannot be moved, a damaged show.json also sets
// `show_write_refused`. Leftover temporaries go from the data folder, its
// autosaves and templates, and beside the current and recent show files.
// Without an application data folder nothing is read but files.json of the
// fallback folder. Never fails; never writes files.json.
ShowStateStart load_show_state(const std::optional<std::filesystem::path>& app_data_folder);

// The texts of set_show while show.json is kept from being written over.
std::string show_write_refused_text(const std::filesystem::path& show_path, const std::string& system_text);

}  // namespace brivane

namespace brivane::json {

template <>
struct RecordFields<DamagedFile> {
  static constexpr auto fields =
      std::make_tuple(req("kind", &DamagedFile::kind), req("file", &DamagedFile::file),
                      req("keptAs", &DamagedFile::kept_as), req("error", &DamagedFile::error));
};

template <>
struct RecordFields<FileStatus> {
  static constexpr auto fields =
      std::make_tuple(req("path", &FileStatus::path), req("fileName", &FileStatus::file_name),
                      req("dirty", &FileStatus::dirty), req("savedAt", &FileStatus::saved_at));
};

}  // namespace brivane::json
