#include "storage/show_state.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.hpp"
#include "storage/json_file.hpp"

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

}  // namespace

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
    if (out.show && show_has_content(*out.show)) {
      fs::path prev = out.show_path->parent_path() / "show.prev.json";
      if (!write_file_atomically(prev, *bytes) && have_stat) {
        // A copy keeps the original's time, so the backup list dates it as the show it holds.
        struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        (void)::utimensat(AT_FDCWD, prev.c_str(), times, 0);
      }
    }
  }

  out.files.dir = app_folder ? *app_folder : fallback_data_folder().value_or(kNoFolder);
  // Writes cut short by a crash or a kill in an earlier run left their
  // temporary files; this run holds the folder, so none of them is live.
  for (const fs::path& folder : {out.files.dir, out.files.dir / "autosaves", out.files.dir / "templates"})
    remove_leftover_temporaries(folder);

  std::string error;
  if (auto files_json = read_json_file(out.files.dir / "files.json", error)) {
    auto it = files_json->find("current");
    if (files_json->is_object() && it != files_json->end() && it->is_string()) {
      fs::path current = it->get<std::string>();
      if (!current.empty()) {
        if (auto saved = read_json_file(current, error)) {
          out.files.saved = std::move(saved);
          out.files.current = current;
          out.files.saved_at = file_mtime_millis(current).value_or(0);
        }
      }
    }
  }
  out.files.dirty = dirty_rule(out.files.saved, out.show);
  return out;
}

}  // namespace brivane
