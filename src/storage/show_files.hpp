// The show files the user chooses (".brivane"), the current file and the
// recent list: the show-file commands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "base/outcome.hpp"
#include "storage/file_dialog.hpp"
#include "storage/show_state.hpp"

namespace brivane {

inline constexpr std::size_t kRecentShows = 10;

struct RecentShow {
  std::string path;
  std::string name;     // file stem
  bool exists = false;  // a regular file right now (links followed)
};

// Why a path cannot name a show file to save: empty, relative, or naming a
// folder rather than a file ("/", "/Shows/", "/Shows/.."); nothing when usable.
std::optional<std::string> show_file_path_error(const std::string& path);

// The target of a save: kept when its file name ends in ".brivane" exactly,
// else ".brivane" is appended to the whole path (Gala.json -> Gala.json.brivane).
std::filesystem::path with_show_extension(const std::filesystem::path& target);

// The default name a save dialog proposes: the sanitised name (or "Show"
// when absent or empty once sanitised) + ".brivane".
std::string proposed_show_file_name(const std::optional<std::string>& name);

// recent.json of the data folder: its texts when it is an array of texts,
// else empty. The caller holds the ShowFilesState lock.
std::vector<std::string> load_recent_list(const std::filesystem::path& dir);
// Puts the path first (no duplicate, at most 10); write errors ignored.
void push_recent(const std::filesystem::path& dir, const std::filesystem::path& path);

// ---- command bodies; each replies FileStatus unless said otherwise ----

Outcome show_file_status(ShowFilesState& files);
// path: the "path" argument (null or missing: the current file), which
// must be absolute and name a file in an existing folder. Errors:
// "Aucun fichier : utilise « Enregistrer sous… ».", the path's fault
// (show_file_path_error) or the write's text.
Outcome save_show_file(ShowFilesState& files, const std::optional<std::string>& path,
                             const json::Json& show);
// Reply: the file's JSON. Reads and checks the file, writes the
// "avant-ouverture" backup of the working show, and only then records the
// file as current (saved copy, files.json, recent.json). Errors: the read's
// text, "{path} n'est pas un show Brivane DMX.", or the backup's text; on
// any error nothing is recorded.
Outcome open_show_file(WorkingShow& show, ShowFilesState& files, const std::string& path);
Outcome forget_show_file(WorkingShow& show, ShowFilesState& files);
Outcome mark_show_clean(ShowFilesState& files, const json::Json& show);
// Reply: [{"path","name","exists"}], most recent first.
Outcome recent_shows(ShowFilesState& files);
// Reply: null, or the text of a failed write of recent.json.
Outcome clear_recent_shows(ShowFilesState& files);
// The long command: runs the dialog (blocking) with the files lock released.
// Reply: the chosen path as text, or null when cancelled or when the choice
// is not a usable path (empty, or bytes that are not UTF-8 text).
Outcome choose_show_path(ShowFilesState& files, FileDialog& dialog, bool save,
                               const std::optional<std::string>& name);

}  // namespace brivane

namespace brivane::json {

template <>
struct RecordFields<RecentShow> {
  static constexpr auto fields = std::make_tuple(req("path", &RecentShow::path), req("name", &RecentShow::name),
                                                 req("exists", &RecentShow::exists));
};

}  // namespace brivane::json
