// Labelled backups of the working show in the "autosaves" folder, the
// backup list and restore, and the "autosave" thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "base/outcome.hpp"
#include "storage/show_state.hpp"

namespace brivane {

// The counts shown for a backup or a template: top-level "fixtures" and
// "scenes" lengths, and "executors" entries whose "cues" is a non-empty array.
struct ShowSummary {
  std::uint64_t fixtures = 0;
  std::uint64_t scenes = 0;
  std::uint64_t executors = 0;
  bool operator==(const ShowSummary&) const = default;
};
ShowSummary show_summary(const json::Json& show);

// A listable backup: an object whose "version" is the unsigned integer 1 and
// whose "fixtures" is an array.
bool is_show_document(const json::Json& value);

// The summary of a JSON text when it is a listable backup, without building
// the document: accepts and refuses exactly the texts that read_json_file
// followed by is_show_document would, and gives the same counts.
std::optional<ShowSummary> summarize_show_text(std::string_view text);

struct BackupInfo {
  std::string id;  // file name in the data folder, or "autosaves/" + file name
  std::string label;
  std::uint64_t time = 0;  // mtime, ms since the epoch
  std::uint64_t fixtures = 0;
  std::uint64_t scenes = 0;
  std::uint64_t executors = 0;
};

// The French label of a backup from the part of its id after the last "/".
std::string_view backup_label_rule(std::string_view id);

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Writes autosaves/{label}-{ms}.json when the show has content, then prunes
// the folder to its 30 most recently modified ".json" files, never deleting
// the one just written. Returns the write's error text. The caller holds the
// ShowFilesState lock and passes its dir.
std::optional<std::string> write_backup(const std::filesystem::path& dir, std::string_view label,
                                        const json::Json& show, const WallClock& now = {});

// Backups of the data folder (show.*.json but show.json) and of autosaves,
// newest first (then greater id first). Never fails: what cannot be read, or
// is not a show, is left out.
std::vector<BackupInfo> list_backup_files(const std::filesystem::path& dir);

// ---- command bodies ----

// list_backups: JSON array of {"id","label","time","fixtures","scenes","executors"}.
Outcome list_backups(ShowFilesState& files);
// backup_show: reason "avant-generation" or "avant-vidage" (else "raison
// inconnue"); null, or the write's error text.
Outcome backup_show(WorkingShow& show, ShowFilesState& files, const std::string& reason);
// restore_backup: the backup's JSON, after an "avant-restauration" backup of
// the working show; "Cette sauvegarde n'existe plus." for any id that is not
// listed right now. Does not apply it.
Outcome restore_backup(WorkingShow& show, ShowFilesState& files, const std::string& id);

// ---- autosave ----

inline constexpr std::uint64_t kDefaultAutosaveSecs = 600;

// BRIVANE_AUTOSAVE_SECS as seconds: an optional "+" then ASCII digits (u64);
// missing, empty, any other character or an overflow give 600; 0 is allowed.
std::uint64_t parse_autosave_secs(const char* value);
std::uint64_t autosave_secs_from_env();  // reads the variable

// One round after the pause: takes the snapshot and, when it differs from
// `last` and has content, writes an "auto" backup under the files lock;
// `last` then becomes the snapshot (also after a failed write). True when a
// backup was attempted.
bool autosave_step(WorkingShow& show, ShowFilesState& files, std::optional<json::Json>& last,
                   const WallClock& now = {});

using AutosaveSleep = std::function<void(std::chrono::seconds)>;

// The body of the "autosave" thread: sleep, step, forever. A period of 0
// repeats without pausing.
[[noreturn]] void autosave_loop(WorkingShow& show, ShowFilesState& files, std::chrono::seconds period,
                                std::optional<json::Json> last, const AutosaveSleep& sleep = {},
                                const WallClock& now = {});

// Starts the detached thread named "autosave" running autosave_loop with the
// real clock and sleep. `show` and `files` must live for the whole run (they
// are parts of AppState). False when the thread could not be created.
bool start_autosave_thread(WorkingShow& show, ShowFilesState& files, std::uint64_t period_secs,
                           std::optional<json::Json> snapshot);

}  // namespace brivane

namespace brivane::json {

template <>
struct RecordFields<BackupInfo> {
  static constexpr auto fields = std::make_tuple(
      req("id", &BackupInfo::id), req("label", &BackupInfo::label), req("time", &BackupInfo::time),
      req("fixtures", &BackupInfo::fixtures), req("scenes", &BackupInfo::scenes),
      req("executors", &BackupInfo::executors));
};

}  // namespace brivane::json
