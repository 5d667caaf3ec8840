/*
 * Writes timestamped copies of the show into the autosaves folder, lists the copies that can be
 * restored, and hands one back on request. Commands and the autosave thread take a snapshot of the
 * show first, then lock the files mutex for the disk work, so writing, pruning and listing never
 * overlap among them. Each write goes through write_backup, which prunes the folder afterwards.
 * Listing counts a candidate's contents while parsing it as a stream, and restoring accepts an id
 * only if that same listing returns it.
 */
#include "storage/backups.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <unordered_set>

#include "base/atomic_file.hpp"
#include "storage/json_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

// Total kept in the autosaves folder whatever their label, including the one just written.
constexpr std::size_t kKeptBackups = 30;

// An empty clock means the system clock; passing one lets the caller fix the time that goes into
// the file name.
std::chrono::system_clock::time_point wall_now(const WallClock& now) {
  return now ? now() : std::chrono::system_clock::now();
}

bool is_nonempty_array(const json::Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() && !it->empty();
}

// A missing member or one that is not an array counts as 0, so a malformed show still gets a
// summary.
std::uint64_t array_size(const json::Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? it->size() : 0;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Counts what show_summary counts while the parser streams the text, so a
// large backup is never built as a document just to be counted. Refuses what
// the strict parser refuses (duplicate keys at any depth, nesting past its
// limit), and stops early once the text cannot be a listable show.
class SummarySax {
 public:
  // Each callback returns false to make the parser stop, which summarize_show_text turns into "not
  // listable". Open containers are kept on stack_, and the role of the innermost one decides what
  // the next value means.
  explicit SummarySax(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return value(Kind::Scalar); }
  bool boolean(bool) { return value(Kind::Scalar); }
  bool number_integer(json::Json::number_integer_t) { return value(Kind::Scalar); }
  // Only an unsigned integer 1 qualifies as the version, as in is_show_document: 1.0 arrives
  // through number_float and -1 through number_integer, so neither does.
  bool number_unsigned(json::Json::number_unsigned_t v) { return value(v == 1 ? Kind::One : Kind::Scalar); }
  bool number_float(json::Json::number_float_t, const std::string&) { return value(Kind::Scalar); }
  bool string(std::string&) { return value(Kind::Scalar); }
  bool binary(json::Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return value(Kind::Object); }
  bool start_array(std::size_t) { return value(Kind::Array); }
  // Small objects are checked by a linear scan of keys. The 16th member copies them all into the
  // hash set, and from the 17th on only the set is consulted, so objects with many members do not
  // cost quadratic time.
  bool key(std::string& k) {
    Frame& f = stack_.back();
    if (f.keys.size() < 16) {
      if (std::find(f.keys.begin(), f.keys.end(), k) != f.keys.end()) return false;
      f.keys.push_back(k);
      if (f.keys.size() == 16) f.many.insert(f.keys.begin(), f.keys.end());
    } else if (!f.many.insert(k).second) {
      return false;
    }
    // Moved last, because the duplicate check above still needs the text. value() reads it to
    // learn which member the coming value belongs to.
    f.key = std::move(k);
    return true;
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // Judged after the whole text, since "version" may come after "fixtures" or the other way round.
  std::optional<ShowSummary> result() const {
    if (!version_one_ || !fixtures_array_) return std::nullopt;
    return summary_;
  }

 private:
  enum class Kind { Scalar, One, Object, Array };
  // Other marks a container whose contents are not counted; its depth and duplicate keys are still
  // checked.
  enum class Role { Root, Fixtures, Scenes, Executors, Executor, Cues, Other };
  struct Frame {
    Role role;
    std::string key;                 // the member being read (objects)
    std::vector<std::string> keys;   // members seen so far
    std::unordered_set<std::string> many;
    bool has_cues = false;           // Executor: its "cues" has an element
  };

  // Called once for each value, before its contents. It counts the value against its parent's
  // role, then pushes a frame if the value is itself a container. For example, in
  // {"scenes":[{},{}]} the array gets the role Scenes, and each {} inside adds one scene and is
  // pushed as Other.
  bool value(Kind kind) {
    Role role = Role::Other;
    if (stack_.empty()) {
      if (kind != Kind::Object) return false;  // not a show: no need to read further
      role = Role::Root;
    } else {
      Frame& parent = stack_.back();
      switch (parent.role) {
        case Role::Root:
          if (parent.key == "version") {
            version_one_ = kind == Kind::One;
          } else if (parent.key == "fixtures") {
            // A show whose fixtures are not an array can never be listed, so reading stops here; a
            // wrong version merely leaves the flag false until result().
            if (kind != Kind::Array) return false;
            fixtures_array_ = true;
            role = Role::Fixtures;
          } else if (parent.key == "scenes" && kind == Kind::Array) {
            role = Role::Scenes;
          } else if (parent.key == "executors" && kind == Kind::Array) {
            role = Role::Executors;
          }
          break;
        // Elements count whatever their type, as the array size does in show_summary.
        case Role::Fixtures: ++summary_.fixtures; break;
        case Role::Scenes: ++summary_.scenes; break;
        case Role::Executors:
          if (kind == Kind::Object) role = Role::Executor;
          break;
        case Role::Executor:
          if (parent.key == "cues" && kind == Kind::Array) role = Role::Cues;
          break;
        // The parent here is the cues array on top of the stack, so the executor that owns it is
        // one frame below. A Cues frame is only ever pushed from an Executor frame, so that index
        // exists.
        case Role::Cues: stack_[stack_.size() - 2].has_cues = true; break;
        case Role::Other: break;
      }
    }
    if (kind == Kind::Object || kind == Kind::Array) {
      // The new container is included in the count: with a limit of N, N nested containers pass
      // and the next one is refused.
      if (stack_.size() + 1 > max_depth_) return false;
      stack_.push_back(Frame{role, {}, {}, {}, false});
    }
    return true;
  }

  // An executor is counted when it closes, because its cues may appear anywhere among its members.
  // This also keeps it at one however many cues it has.
  bool end() {
    if (stack_.back().role == Role::Executor && stack_.back().has_cues) ++summary_.executors;
    stack_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  std::vector<Frame> stack_;
  ShowSummary summary_;
  bool version_one_ = false;
  bool fixtures_array_ = false;
};

// Reads a candidate backup as list_backup_files needs it: the same checks as
// read_json_file and is_show_document, counted without a document.
std::optional<ShowSummary> read_backup_summary(const fs::path& path) {
  auto bytes = read_regular_file(path, nullptr);
  if (!bytes || !json::is_valid_utf8(*bytes)) return std::nullopt;
  return summarize_show_text(*bytes);
}

// The id is the path relative to the show folder, with a forward slash; restore_backup appends it
// to that folder to find the file again.
struct Candidate {
  fs::path path;
  std::string id;
};

// Appends to out without opening any file. A folder that is missing or cannot be read adds
// nothing, and an error midway keeps the names found so far.
void add_candidates(const fs::path& folder, bool in_autosaves, std::vector<Candidate>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = json::to_valid_utf8(it->path().filename().native());
    if (in_autosaves) {
      if (!ends_with(name, ".json")) continue;
      out.push_back({it->path(), "autosaves/" + name});
    } else {
      // "show.json" passes both tests, since the prefix and the suffix may share the dot, so the
      // current show has to be excluded by name.
      if (!starts_with(name, "show.") || !ends_with(name, ".json") || name == "show.json") continue;
      out.push_back({it->path(), name});
    }
  }
}

// Runs after the new file is in place. The files are ranked together whatever their label, so
// frequent automatic copies can push out older ones made before a restoration.
void prune_backups(const fs::path& folder, const fs::path& just_written) {
  struct Entry {
    std::uint64_t time;
    fs::path path;
  };
  std::vector<Entry> others;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    const std::string name = p.filename().native();
    auto ext = file_extension(name);
    if (!ext || *ext != "json") continue;
    if (p.filename() == just_written.filename()) continue;  // the new backup always stays
    // A file whose time cannot be read gets 0, ranks as the oldest and is among the first to go.
    others.push_back({file_mtime_millis(p).value_or(0), p});
  }
  std::sort(others.begin(), others.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.path.native() > b.path.native();  // same folder: file names, byte order
  });
  // The new backup takes one of the 30 places, so 29 others stay. With 35 others, indexes 29 to 34
  // are removed and 30 files remain.
  for (std::size_t i = kKeptBackups - 1; i < others.size(); ++i)
    (void)::unlink(others[i].path.c_str());  // a file, never a folder; failures ignored
}

bool is_listed(const std::vector<BackupInfo>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const BackupInfo& b) { return b.id == id; });
}

}  // namespace

// Must count exactly as SummarySax does, or a backup's listed figures would differ from those of
// the same show when loaded. An executor counts only if it has at least one cue.
ShowSummary show_summary(const json::Json& show) {
  ShowSummary s;
  if (!show.is_object()) return s;
  s.fixtures = array_size(show, "fixtures");
  s.scenes = array_size(show, "scenes");
  auto ex = show.find("executors");
  if (ex != show.end() && ex->is_array())
    for (const auto& e : *ex)
      if (e.is_object() && is_nonempty_array(e, "cues")) ++s.executors;
  return s;
}

bool is_show_document(const json::Json& value) {
  if (!value.is_object()) return false;
  auto v = value.find("version");
  auto f = value.find("fixtures");
  return v != value.end() && v->is_number_unsigned() && v->get<std::uint64_t>() == 1 &&
         f != value.end() && f->is_array();
}

// These checks come before parsing because the SAX parser does not make them itself: it has no
// size limit and would skip a leading byte order mark. The final true asks for strict parsing, so
// text after the root value is refused.
std::optional<ShowSummary> summarize_show_text(std::string_view text) {
  const json::ParseLimits limits;
  if (text.size() > limits.max_bytes) return std::nullopt;
  if (starts_with(text, "\xEF\xBB\xBF")) return std::nullopt;
  // As json::parse: the lexer would take a zero byte for the end of the text.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  SummarySax sax(limits.max_depth);
  if (!json::Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true))
    return std::nullopt;
  return sax.result();
}

// The label comes from the file name alone, without its folder:
// "autosaves/auto-1700000000000.json" is matched as "auto-1700000000000.json" and gives the
// automatic label. A new label passed to write_backup needs a prefix here, or its files show the
// general text at the end.
std::string_view backup_label_rule(std::string_view id) {
  auto slash = id.rfind('/');
  std::string_view name = slash == std::string_view::npos ? id : id.substr(slash + 1);
  if (name == "show.prev.json") return "Copie au démarrage";
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"show.avant-vide", "Avant un show vide"},
      {"show.avant-maj", "Avant une mise à jour"},
      {"show.sauvegarde", "Sauvegarde de secours"},
      {"auto-", "Automatique (toutes les 10 min)"},
      {"avant-ouverture", "Avant d'ouvrir un autre show"},
      {"avant-modele", "Avant un show à partir d'un modèle"},
      {"avant-restauration", "Avant une restauration"},
      {"avant-generation", "Avant une programmation automatique"},
      {"avant-vidage", "Avant de vider les exécuteurs"},
  };
  for (const auto& [prefix, label] : kPrefixes)
    if (starts_with(name, prefix)) return label;
  return "Sauvegarde";
}

// Returns an error text, or nothing both when the backup was written and when the show has no
// content to save. It takes no lock: callers hold the files mutex. The name is the label, a dash
// and the milliseconds since the epoch.
std::optional<std::string> write_backup(const fs::path& dir, std::string_view label, const json::Json& show,
                                        const WallClock& now) {
  if (!show_has_content(show)) return std::nullopt;
  const fs::path folder = dir / "autosaves";
  const fs::path target =
      folder / (std::string(label) + "-" + std::to_string(millis_since_epoch(wall_now(now))) + ".json");
  // Pruning waits for a successful write, so a failed one costs no older backup.
  if (auto err = write_json_file(target, show)) return err;
  prune_backups(folder, target);
  return std::nullopt;
}

// Opens and parses each candidate, so its cost grows with the number and size of the backups.
// Files that are unreadable or not shows are left out silently.
std::vector<BackupInfo> list_backup_files(const fs::path& dir) {
  std::vector<Candidate> candidates;
  add_candidates(dir, false, candidates);
  add_candidates(dir / "autosaves", true, candidates);
  std::vector<BackupInfo> out;
  for (auto& c : candidates) {
    auto summary = read_backup_summary(c.path);
    if (!summary) continue;
    BackupInfo b;
    b.label = std::string(backup_label_rule(c.id));
    b.time = file_mtime_millis(c.path).value_or(0);
    b.fixtures = summary->fixtures;
    b.scenes = summary->scenes;
    b.executors = summary->executors;
    // The id is moved out last, as the label and the time are worked out from the candidate before
    // this.
    b.id = std::move(c.id);
    out.push_back(std::move(b));
  }
  std::sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.id > b.id;  // byte order; a longer id after its own prefix counts as greater
  });
  return out;
}

Outcome list_backups(ShowFilesState& files) {
  std::vector<BackupInfo> list;
  {
    std::lock_guard lock(files.mutex);
    list = list_backup_files(files.files.dir);
  }
  // The list is a copy, so the JSON is built after the mutex is released.
  return Outcome::value(json::dump_compact(json::write_value(list)));
}

Outcome backup_show(WorkingShow& show, ShowFilesState& files, const std::string& reason) {
  // The reason becomes part of a file name and selects the label, so only these two texts are
  // accepted.
  if (reason != "avant-generation" && reason != "avant-vidage") return Outcome::failure("raison inconnue");
  std::optional<json::Json> copy = current_show_snapshot(show);
  if (!copy) return Outcome::null();
  std::lock_guard lock(files.mutex);
  if (auto err = write_backup(files.files.dir, reason, *copy)) return Outcome::failure(*err);
  return Outcome::null();
}

// Returns the backup's text without touching the working show; putting it in place is left to the
// caller. One lock covers the listing, the read and the safety copy, so no autosave can prune the
// chosen file in between.
Outcome restore_backup(WorkingShow& show, ShowFilesState& files, const std::string& id) {
  std::optional<json::Json> copy = current_show_snapshot(show);
  std::lock_guard lock(files.mutex);
  const fs::path& dir = files.files.dir;
  // Only an id listed right now may be read: no other text, a path included, reaches the disk.
  if (!is_listed(list_backup_files(dir), id)) return Outcome::failure("Cette sauvegarde n'existe plus.");
  std::string error;
  // Read before the safety copy is written, because that write prunes the folder and could delete
  // the very backup being restored.
  auto backup = read_json_file(dir / id, error);
  if (!backup) return Outcome::failure(error);
  // If the current show cannot be saved the restoration fails, so its contents are not lost by
  // going on.
  if (copy)
    if (auto err = write_backup(dir, "avant-restauration", *copy)) return Outcome::failure(*err);
  return Outcome::value(json::dump_compact(*backup));
}

// Accepts decimal digits with at most one leading plus; anything else, including an empty text, a
// lone "+", a space or a minus, gives the default. Zero is a valid result and makes the autosave
// loop yield instead of sleeping.
std::uint64_t parse_autosave_secs(const char* value) {
  if (!value) return kDefaultAutosaveSecs;
  std::string_view s(value);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return kDefaultAutosaveSecs;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kDefaultAutosaveSecs;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With n at 1844674407370955161, a digit 5 gives
    // exactly UINT64_MAX and passes, while a 6 is refused.
    if (n > (UINT64_MAX - d) / 10) return kDefaultAutosaveSecs;
    n = n * 10 + d;
  }
  return n;
}

std::uint64_t autosave_secs_from_env() { return parse_autosave_secs(std::getenv("BRIVANE_AUTOSAVE_SECS")); }

// Returns true when a write was attempted, not when it succeeded. An unchanged show or one without
// content returns false and leaves last as it was, so the next comparison is still with the last
// show handed to write_backup, or the starting one.
bool autosave_step(WorkingShow& show, ShowFilesState& files, std::optional<json::Json>& last,
                   const WallClock& now) {
  std::optional<json::Json> snapshot = current_show_snapshot(show);
  if (!snapshot) return false;
  if (last && json_value_eq(*snapshot, *last)) return false;
  if (!show_has_content(*snapshot)) return false;
  {
    std::lock_guard lock(files.mutex);
    (void)write_backup(files.files.dir, "auto", *snapshot, now);  // no message, no retry
  }
  last = std::move(snapshot);
  return true;
}

// Never returns. It waits before each step, so the first copy comes one period after the start,
// and an initial last equal to the loaded show prevents a copy until something changes.
void autosave_loop(WorkingShow& show, ShowFilesState& files, std::chrono::seconds period,
                   std::optional<json::Json> last, const AutosaveSleep& sleep, const WallClock& now) {
  for (;;) {
    if (sleep)
      sleep(period);
    else if (period.count() > 0)
      std::this_thread::sleep_for(period);
    else
      std::this_thread::yield();
    autosave_step(show, files, last, now);
  }
}

// The thread is detached and holds references, so show and files must outlive it, in practice
// until the process ends. Returns false if the system cannot create the thread; the program then
// runs without autosaves.
bool start_autosave_thread(WorkingShow& show, ShowFilesState& files, std::uint64_t period_secs,
                           std::optional<json::Json> snapshot) {
  // Far beyond any run; keeps the duration arithmetic of sleep_for from overflowing.
  constexpr std::uint64_t kMaxSecs = std::uint64_t{1} << 40;
  std::chrono::seconds period(static_cast<std::chrono::seconds::rep>(std::min(period_secs, kMaxSecs)));
  try {
    std::thread t([&show, &files, period, last = std::move(snapshot)]() mutable {
      pthread_setname_np(pthread_self(), "autosave");
      autosave_loop(show, files, period, std::move(last));
    });
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace brivane
