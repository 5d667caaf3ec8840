/*
 * Keeps each show template as one JSON file and answers the page's commands on them, then does the
 * same for the single plans file. Saving, loading and deleting all turn the name into a path
 * through template_path, so they agree on the file a name means. Template files are touched only
 * under the ShowFilesState lock, while the plans functions take no lock. Loading hands the
 * document back as a reply and leaves the working show as it is.
 */
#include "storage/templates.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/atomic_file.hpp"
#include "storage/backups.hpp"
#include "storage/json_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

std::variant<fs::path, std::string> template_path(const fs::path& dir, const std::string& name) {
  std::string s = sanitize_file_name(name);
  // The explicit std::string picks the error side of the variant: a bare literal would convert to
  // a path as well.
  if (s.empty()) return std::string("Donne un nom au modèle.");
  return dir / "templates" / (s + ".brivane");
}

std::string unicode_lower(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  // The root locale keeps the sort key the same whatever the host's language: "I" becomes "i" even
  // on a Turkish system.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

Outcome list_templates(ShowFilesState& files) {
  struct Entry {
    std::string key;
    TemplateInfo info;
  };
  std::vector<Entry> entries;
  {
    std::lock_guard lock(files.mutex);
    std::error_code ec;
    // A missing templates folder sets ec, so the loop never runs and the reply is an empty list.
    fs::directory_iterator it(files.files.dir / "templates", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      const std::string name = p.filename().native();
      auto ext = file_extension(name);
      if (!ext || *ext != "brivane") continue;
      // A file whose stem is not a cleaned name (put there by hand) could
      // never be loaded or deleted under the name listed.
      if (sanitize_file_name(file_stem(p)) != file_stem(p)) continue;
      std::string error;
      auto value = read_json_file(p, error);
      if (!value) continue;
      ShowSummary s = show_summary(*value);
      TemplateInfo info{file_stem(p), s.fixtures, s.scenes, s.executors, file_mtime_millis(p).value_or(0)};
      // The key is computed before info is moved from, since a braced list is evaluated left to
      // right.
      entries.push_back({unicode_lower(info.name), std::move(info)});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::vector<TemplateInfo> list;
  for (auto& e : entries) list.push_back(std::move(e.info));
  return Outcome::value(json::dump_compact(json::write_value(list)));
}

Outcome save_template(ShowFilesState& files, const std::string& name, const json::Json& show) {
  std::lock_guard lock(files.mutex);
  auto path = template_path(files.files.dir, name);
  if (auto* err = std::get_if<std::string>(&path)) return Outcome::failure(*err);
  const fs::path& p = std::get<fs::path>(path);
  if (auto err = write_json_file(p, show)) return Outcome::failure(*err);
  // The reply can differ from the name asked for: names that clean to the same stem share one
  // file.
  return Outcome::value(json::dump_compact(json::Json(file_stem(p))));
}

Outcome load_template(WorkingShow& show, ShowFilesState& files, const std::string& name) {
  // Copied before the files lock is taken: the two mutexes are not to be held together.
  std::optional<json::Json> working = current_show_snapshot(show);
  std::lock_guard lock(files.mutex);
  auto path = template_path(files.files.dir, name);
  if (auto* err = std::get_if<std::string>(&path)) return Outcome::failure(*err);
  std::string error;
  auto value = read_json_file(std::get<fs::path>(path), error);
  if (!value) return Outcome::failure(error);
  if (!is_show_document(*value)) return Outcome::failure("Le modèle « " + name + " » est illisible.");
  // The backup waits until the template is known to be usable. Its failure withholds the reply, so
  // the page gets no replacement while the working show has no copy.
  if (working)
    if (auto err = write_backup(files.files.dir, "avant-modele", *working)) return Outcome::failure(*err);
  return Outcome::value(json::dump_compact(*value));
}

Outcome delete_template(ShowFilesState& files, const std::string& name) {
  std::lock_guard lock(files.mutex);
  auto path = template_path(files.files.dir, name);
  if (auto* err = std::get_if<std::string>(&path)) return Outcome::failure(*err);
  // A template that does not exist fails here too, with the system's text for ENOENT.
  if (::unlink(std::get<fs::path>(path).c_str()) != 0) return Outcome::failure(std::strerror(errno));
  return Outcome::null();
}

Outcome get_plans(const std::optional<fs::path>& plans_path) {
  if (!plans_path) return Outcome::value("[]");
  std::string error;
  auto value = read_json_file(*plans_path, error);
  return Outcome::value(value ? json::dump_compact(*value) : "[]");
}

Outcome set_plans(const std::optional<fs::path>& plans_path, const json::Json& plans) {
  if (!plans_path) return Outcome::null();
  // A plans.json that cannot be read still holds the operator's plans: it
  // moves aside before it is written over, or nothing is written.
  if (is_damaged_json_file(*plans_path)) {
    auto moved = move_damaged_aside(*plans_path, std::time(nullptr));
    if (auto* err = std::get_if<std::string>(&moved)) return Outcome::failure(*err);
  }
  if (auto err = write_file_atomically(*plans_path, json::dump_pretty(plans)))
    return Outcome::failure(err->system_text);
  return Outcome::null();
}

}  // namespace brivane
