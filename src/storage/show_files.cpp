/*
 * Carries out the show-file commands: saving, opening, forgetting and marking a show, plus the
 * recent list and the path dialog. The command bodies lock files.mutex themselves and work on the
 * one ShowFiles record behind it, while the helpers that read or rewrite recent.json take no lock
 * and rely on their caller for it. Save and open share one order: check, do the disk work that can
 * refuse the command, and only then change the record, call save_current_file and push the path
 * onto the recent list.
 */
#include "storage/show_files.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/atomic_file.hpp"
#include "storage/backups.hpp"
#include "storage/json_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShowExtension = "brivane";

Outcome status_reply(const ShowFiles& files) {
  return Outcome::value(json::dump_compact(file_status_json(files)));
}

fs::path recent_path(const fs::path& dir) { return dir / "recent.json"; }

json::Json text_list(const std::vector<std::string>& list) {
  json::Json a = json::Json::array();
  for (const auto& s : list) a.push_back(s);
  return a;
}

// stat follows links, so a link to a regular file counts; a failed call, whatever the reason,
// gives false.
bool is_regular_file_now(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> show_file_path_error(const std::string& path) {
  constexpr const char* kUseSaveAs = " : utilise « Enregistrer sous… ».";
  if (path.empty()) return "Aucun fichier : utilise « Enregistrer sous… ».";
  const fs::path p(path);
  // A relative path would land wherever the program happens to run.
  if (!p.is_absolute()) return "Chemin incomplet (" + path_text(p) + ")" + kUseSaveAs;
  // filename() is empty after a trailing slash, so "/Shows/" is refused here along with
  // "/Shows/..".
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..")
    return "Nom de fichier manquant (" + path_text(p) + ")" + kUseSaveAs;
  return std::nullopt;
}

// The match is exact, case included: Gala.BRIVANE becomes Gala.BRIVANE.brivane. A file named just
// .brivane has no extension by file_extension's rule, so it becomes .brivane.brivane.
fs::path with_show_extension(const fs::path& target) {
  auto name = path_file_name(target);
  if (name) {
    auto ext = file_extension(*name);
    if (ext && *ext == kShowExtension) return target;
  }
  return fs::path(target.native() + "." + kShowExtension);
}

// The fallback is tested again after cleaning, because a name such as "..." is trimmed down to
// nothing and would leave only the extension.
std::string proposed_show_file_name(const std::optional<std::string>& name) {
  std::string s = sanitize_file_name(name ? *name : "Show");
  if (s.empty()) s = "Show";
  return s + "." + kShowExtension;
}

std::vector<std::string> load_recent_list(const fs::path& dir) {
  std::string error;
  auto v = read_json_file(recent_path(dir), error);
  if (!v || !v->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& e : *v) {
    // One entry that is not text discards the whole list, including the texts already collected.
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

void push_recent(const fs::path& dir, const fs::path& path) {
  std::string text = path_text(path);
  std::vector<std::string> list = load_recent_list(dir);
  // Erasing before inserting moves a known path to the front: with 10 entries, reopening the
  // fourth goes to 9 and back to 10, so nothing is dropped. A new path makes 11, and the resize
  // cuts the oldest.
  std::erase(list, text);
  list.insert(list.begin(), std::move(text));
  if (list.size() > kRecentShows) list.resize(kRecentShows);
  (void)write_json_file(recent_path(dir), text_list(list));
}

Outcome show_file_status(ShowFilesState& files) {
  std::lock_guard lock(files.mutex);
  return status_reply(files.files);
}

Outcome save_show_file(ShowFilesState& files, const std::optional<std::string>& path,
                             const json::Json& show) {
  std::lock_guard lock(files.mutex);
  ShowFiles& f = files.files;
  std::optional<fs::path> target;
  if (path)
    target = fs::path(*path);
  else if (f.current)
    target = *f.current;
  if (!target) return Outcome::failure("Aucun fichier : utilise « Enregistrer sous… ».");
  // The path is checked before the extension is added: "/Shows/" would otherwise turn into
  // "/Shows/.brivane" and pass as a file.
  if (auto err = show_file_path_error(target->native())) return Outcome::failure(*err);
  fs::path file = with_show_extension(*target);
  // Like every write, a missing folder and its missing ancestors are made.
  if (auto err = write_json_file(file, show)) return Outcome::failure(*err);
  // Reached only once the write has succeeded, so a failed save leaves the saved copy, the dirty
  // flag and the current file as they were.
  f.saved = show;
  f.saved_at = now_millis();
  f.dirty = false;
  f.current = file;
  save_current_file(f);
  push_recent(f.dir, file);
  return status_reply(f);
}

Outcome open_show_file(WorkingShow& show, ShowFilesState& files, const std::string& path) {
  // The snapshot is taken before the files lock, so nothing current_show_snapshot may wait for is
  // waited for while holding that lock.
  std::optional<json::Json> working = current_show_snapshot(show);
  std::lock_guard lock(files.mutex);
  ShowFiles& f = files.files;
  const fs::path file(path);
  std::string error;
  auto value = read_json_file(file, error);
  if (!value) return Outcome::failure(error);
  if (!is_show_document(*value)) return Outcome::failure(path + " n'est pas un show Brivane DMX.");
  // The show about to be replaced is kept first; if that fails, the open
  // fails as a whole and the old file stays current.
  if (working)
    if (auto err = write_backup(f.dir, "avant-ouverture", *working)) return Outcome::failure(*err);
  f.saved = *value;
  // The time comes from the file itself, not from the clock as in a save; 0 stands in when it
  // cannot be read.
  f.saved_at = file_mtime_millis(file).value_or(0);
  f.current = file;
  save_current_file(f);
  push_recent(f.dir, file);
  return Outcome::value(json::dump_compact(*value));
}

Outcome forget_show_file(WorkingShow& show, ShowFilesState& files) {
  std::optional<json::Json> working = current_show_snapshot(show);
  std::lock_guard lock(files.mutex);
  ShowFiles& f = files.files;
  f.current.reset();
  f.saved.reset();
  f.saved_at.reset();
  save_current_file(f);
  // With no saved copy left, the rule comes down to whether the working show has content; no
  // working show gives false.
  f.dirty = dirty_rule(std::nullopt, working);
  return status_reply(f);
}

Outcome mark_show_clean(ShowFilesState& files, const json::Json& show) {
  std::lock_guard lock(files.mutex);
  ShowFiles& f = files.files;
  if (f.current) {
    // With a current file, the given show becomes the reference for later comparisons without
    // being written to disk, and saved_at keeps its value. Without one, the flag is computed
    // instead of being forced to false.
    f.saved = show;
    f.dirty = false;
  } else {
    f.dirty = dirty_rule(f.saved ? &*f.saved : nullptr, &show);
  }
  return status_reply(f);
}

Outcome recent_shows(ShowFilesState& files) {
  std::vector<RecentShow> out;
  {
    std::lock_guard lock(files.mutex);
    for (auto& text : load_recent_list(files.files.dir)) {
      RecentShow r;
      r.name = file_stem(fs::path(text));
      r.exists = is_regular_file_now(text);
      // Moved last, since the name and the existence test above still read the text.
      r.path = std::move(text);
      out.push_back(std::move(r));
    }
  }
  return Outcome::value(json::dump_compact(json::write_value(out)));
}

Outcome clear_recent_shows(ShowFilesState& files) {
  std::lock_guard lock(files.mutex);
  // Reported: a list the user asked to clear that is still on disk is not cleared.
  if (auto err = write_json_file(recent_path(files.files.dir), json::Json::array()))
    return Outcome::failure(*err);
  return Outcome::null();
}

Outcome choose_show_path(ShowFilesState& files, FileDialog& dialog, bool save,
                               const std::optional<std::string>& name) {
  FileDialogRequest request;
  {
    // The lock covers only the copy of the parent folder: the dialog blocks until the user
    // answers, and holding the lock meanwhile would stall the other commands.
    std::lock_guard lock(files.mutex);
    if (files.files.current) {
      fs::path parent = files.files.current->parent_path();
      if (!parent.empty()) request.start_folder = parent;
    }
  }
  request.save = save;
  if (save) request.proposed_name = proposed_show_file_name(name);
  std::optional<fs::path> chosen;
  try {
    chosen = dialog.choose(request);
  } catch (...) {
    chosen.reset();  // a failed dialog counts as cancelled
  }
  if (!chosen || chosen->empty() || !json::is_valid_utf8(chosen->native())) return Outcome::null();
  return Outcome::value(json::dump_compact(json::Json(chosen->native())));
}

}  // namespace brivane
