#include "storage/show_state.hpp"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.hpp"
#include "storage/json_file.hpp"
#include "storage/show_files.hpp"

namespace brivane {

namespace fs = std::filesystem;

std::optional<json::Json> current_show_snapshot(WorkingShow& show) {
  std::lock_guard lock(show.mutex);
  return show.doc;
}

FileStatus file_status(const ShowFiles& files) {
  FileStatus s;
  if (files.current) {
    s.path = path_text(*files.current);
    s.file_name = file_stem(*files.current);
  }
  s.dirty = files.dirty;
  s.saved_at = files.saved_at;
  return s;
}

json::OrderedJson file_status_json(const ShowFiles& files) { return json::write_value(file_status(files)); }

void save_current_file(const ShowFiles& files) {
  json::Json doc = json::Json::object();
  doc["current"] = files.current ? json::Json(path_text(*files.current)) : json::Json(nullptr);
  (void)write_json_file(files.dir / "files.json", doc);
}

namespace {

// Ours alone: a real folder (not a link), owned by us, no group or other access.
bool is_private_folder(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Stands for "no folder at all": every folder creation below it fails, so
// nothing is ever written when no private folder could be had.
const fs::path kNoFolder = "/dev/null/brivane-dmx";

// A damaged file is moved aside and listed; nothing for a missing, sound or
// non-regular one. Returns the system's text when it had to stay in place.
std::optional<std::string> keep_damaged_file(const fs::path& path, const char* kind,
                                             std::vector<DamagedFile>& damaged) {
  if (!is_damaged_json_file(path)) return std::nullopt;
  DamagedFile d{kind, path_text(path), std::nullopt, std::nullopt};
  auto moved = move_damaged_aside(path, std::time(nullptr));
  if (auto* aside = std::get_if<fs::path>(&moved))
    d.kept_as = path_text(*aside);
  else
    d.error = std::get<std::string>(moved);
  damaged.push_back(d);
  return d.error;
}

}  // namespace

std::string show_write_refused_text(const fs::path& show_path, const std::string& system_text) {
  return "Le show de travail " + path_text(show_path) + " est illisible et n'a pas pu être mis de côté (" +
         system_text + ") : il n'est pas remplacé.";
}

std::optional<fs::path> fallback_data_folder() {
  // The shared temporary folder is writable by every user: a fixed name in
  // it could be made or linked in advance by someone else.
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && rt[0] == '/')
    return fs::path(rt) / "brivane-dmx";
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec || tmp.empty()) tmp = "/tmp";
  const std::string base = "brivane-dmx-" + std::to_string(::geteuid());
  fs::path own = tmp / base;
  if (::mkdir(own.c_str(), 0700) == 0) {
    (void)::chmod(own.c_str(), 0700);  // a restrictive umask must not leave it unwritable for us
    if (is_private_folder(own)) return own / "brivane-dmx";
  } else if (errno == EEXIST && is_private_folder(own)) {
    return own / "brivane-dmx";
  }
  std::string fresh = (tmp / (base + "-XXXXXX")).string();
  if (::mkdtemp(fresh.data())) return fs::path(fresh) / "brivane-dmx";
  return std::nullopt;
}

std::optional<fs::path> app_data_folder(std::string_view identifier) {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return fs::path(x) / identifier;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/')
    return fs::path(h) / ".local" / "share" / identifier;
  return std::nullopt;
}

ShowStateStart load_show_state(const std::optional<fs::path>& app_folder) {
  ShowStateStart out;
  if (app_folder) {
    out.show_path = *app_folder / "show.json";
    out.plans_path = *app_folder / "plans.json";
  }

  if (out.show_path) {
    struct stat st {};
    bool have_stat = ::stat(out.show_path->c_str(), &st) == 0;
    auto bytes = read_regular_file(*out.show_path, nullptr);
    if (bytes && json::is_valid_utf8(*bytes)) out.show = json::parse(*bytes);
    if (!out.show) {
      // The page would start an empty show and its first sync write over this one.
      if (auto aside = keep_damaged_file(*out.show_path, "show", out.damaged))
        out.show_write_refused = show_write_refused_text(*out.show_path, *aside);
    }
    if (out.show && show_has_content(*out.show)) {
      fs::path prev = out.show_path->parent_path() / "show.prev.json";
      if (!write_file_atomically(prev, *bytes) && have_stat) {
        // A copy keeps the original's time, so the backup list dates it as the show it holds.
        struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        (void)::utimensat(AT_FDCWD, prev.c_str(), times, 0);
      }
    }
  }

  // get_plans would answer [] and the page's next save of a plan replace them.
  if (out.plans_path) (void)keep_damaged_file(*out.plans_path, "plans", out.damaged);

  out.files.dir = app_folder ? *app_folder : fallback_data_folder().value_or(kNoFolder);
  // Writes cut short by a crash or a kill in an earlier run left their
  // temporary files; this run holds the folder, so none of them is live.
  for (const fs::path& folder : {out.files.dir, out.files.dir / "autosaves", out.files.dir / "templates"})
    remove_leftover_temporaries(folder);

  // Show files live in the user's own folders: there only the temporaries
  // of the current and recent shows go, never another program's.
  std::vector<fs::path> show_files;
  for (std::string& text : load_recent_list(out.files.dir)) show_files.emplace_back(std::move(text));

  std::string error;
  if (auto files_json = read_json_file(out.files.dir / "files.json", error)) {
    auto it = files_json->find("current");
    if (files_json->is_object() && it != files_json->end() && it->is_string()) {
      fs::path current = it->get<std::string>();
      show_files.push_back(current);
      if (!current.empty()) {
        if (auto saved = read_json_file(current, error)) {
          out.files.saved = std::move(saved);
          out.files.current = current;
          out.files.saved_at = file_mtime_millis(current).value_or(0);
        }
      }
    }
  }
  remove_leftover_temporaries_of(show_files);
  out.files.dirty = dirty_rule(out.files.saved, out.show);
  return out;
}

}  // namespace brivane
