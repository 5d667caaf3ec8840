// Show files chosen by the user, the current file and the recent list.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "storage/show_sync.hpp"
#include "storage/json_file.hpp"
#include "storage/show_files.hpp"
#include "storage_test_util.hpp"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::read_file;
using testing::write_file;
using testing::TempDir;

using testing::J;

// Checks saving, opening and forgetting show files, along with the recent list and the file
// dialog. Calls share a ShowFilesState, whose data folder holds files.json for the current file,
// recent.json for the list and autosaves for backups; the user's shows lie outside that folder. A
// successful save or open updates the state in memory and both JSON files, so tests compare the
// two sides after a success and again after a failure, when neither may change. Failures come from
// a simulated full disk, a plain file in a folder's place or an unusable path.
const Json kShow = J(R"({"version":1,"fixtures":[{"id":1}],"name":"Gala"})");

// The constructor names a "data" folder without creating it, so a test can prove that a refused
// call wrote nothing there by checking that it still does not exist. backups() returns names
// unsorted, which is enough for tests that expect at most one.
struct State {
  TempDir dir;
  WorkingShow show;
  ShowFilesState files;
  State() { files.files.dir = dir / "data"; }
  Json status() { return J(show_file_status(files).body); }
  Json recent() { return J(recent_shows(files).body); }
  std::vector<std::string> recent_paths() {
    std::vector<std::string> out;
    for (const auto& r : recent()) out.push_back(r["path"].get<std::string>());
    return out;
  }
  std::vector<std::string> backups() {
    std::vector<std::string> out;
    if (fs::exists(files.files.dir / "autosaves"))
      for (const auto& e : fs::directory_iterator(files.files.dir / "autosaves"))
        out.push_back(e.path().filename().string());
    return out;
  }
};

// The extension is appended unless the name already ends in exactly ".brivane" after a non-empty
// stem. Another ending is kept and not replaced, the match is case-sensitive, and "/s/.brivane"
// counts as a name without an extension.
TEST(ShowFiles, TheExtensionRule) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"/s/Gala", "/s/Gala.brivane"},
               {"/s/Gala.json", "/s/Gala.json.brivane"},
               {"/s/Gala.BRIVANE", "/s/Gala.BRIVANE.brivane"},
               {"/s/Gala.", "/s/Gala..brivane"},
               {"/s/.brivane", "/s/.brivane.brivane"},
               {"/s/Gala.brivane", "/s/Gala.brivane"},
               {"/s/a.b.brivane", "/s/a.b.brivane"}};
  for (const auto& c : cases) EXPECT_EQ(with_show_extension(c.in).string(), c.out) << c.in;
}

TEST(ShowFiles, SaveWritesTheFileAndRecordsIt) {
  State s;
  fs::create_directory(s.dir / "Shows");
  auto r = save_show_file(s.files, (s.dir / "Shows/Gala").string(), kShow);
  ASSERT_EQ(r.ok, true) << r.body;
  fs::path file = s.dir / "Shows/Gala.brivane";
  EXPECT_EQ(read_file(file), json::dump_pretty(kShow));
  Json st = J(r.body);
  EXPECT_EQ(st["path"], file.string());
  EXPECT_EQ(st["fileName"], "Gala");
  EXPECT_EQ(st["dirty"], false);
  // The subtraction is unsigned and wraps when savedAt is the smaller value; the cast to a signed
  // type turns that back into a small negative number. With savedAt 1000 and a clock at 1003 the
  // result is -3, so abs gives 3, well inside the five seconds allowed.
  EXPECT_LE(std::abs(static_cast<std::int64_t>(st["savedAt"].get<std::uint64_t>() - now_millis())), 5000);
  // Checked on the raw text, since parsing would lose the fact that "path" comes first.
  EXPECT_EQ(r.body.substr(0, 8), R"({"path":)");
  EXPECT_EQ(read_file(s.files.files.dir / "files.json"), "{\n  \"current\": \"" + file.string() + "\"\n}");
  EXPECT_EQ(s.recent_paths(), std::vector<std::string>{file.string()});
  // A temporary file left behind by the save would show up in this listing.
  EXPECT_EQ(testing::folder_names(s.dir / "Shows"), std::vector<std::string>{"Gala.brivane"});

  // Without a path the current file is written again.
  Json changed = kShow;
  changed["name"] = "Gala 2";
  ASSERT_EQ(save_show_file(s.files, std::nullopt, changed).ok, true);
  EXPECT_EQ(read_file(file), json::dump_pretty(changed));
  // The copy in memory has to follow the save, because later dirty checks compare the working show
  // with it.
  EXPECT_TRUE(json_value_eq(*s.files.files.saved, changed));
}

TEST(ShowFiles, SaveWithoutAnyPathIsRefused) {
  State s;
  auto r = save_show_file(s.files, std::nullopt, kShow);
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Aucun fichier : utilise « Enregistrer sous… ».");
  EXPECT_FALSE(fs::exists(s.files.files.dir));
}

TEST(ShowFiles, AFailedSaveChangesNothing) {
  State s;
  ASSERT_EQ(save_show_file(s.files, (s.dir / "a").string(), kShow).ok, true);
  // Set by hand after a good save, so that a failed save that wrongly cleared the flag would be
  // noticed.
  s.files.files.dirty = true;
  std::string recent_before = read_file(s.files.files.dir / "recent.json");
  Outcome r;
  {
    // The inner block limits the full disk to this one save; r is declared outside so that its
    // result can be checked afterwards.
    testing::ScopedDiskFull full;
    r = save_show_file(s.files, (s.dir / "b").string(), kShow);
  }
  EXPECT_EQ(r.ok, false);
  // Just the start of the message is compared, because the system's own text follows. The path in
  // it already has the extension added.
  EXPECT_EQ(r.body.rfind("Écriture impossible (" + (s.dir / "b.brivane").string() + ") : ", 0), 0u) << r.body;
  EXPECT_EQ(*s.files.files.current, s.dir / "a.brivane");
  EXPECT_TRUE(s.files.files.dirty);
  EXPECT_EQ(read_file(s.files.files.dir / "recent.json"), recent_before);
}

// Three kinds of path are refused before a file appears: empty, relative, and absolute without a
// file name, such as "/" or one ending in "/..". A path that names an existing folder fails with
// the bare system text instead. "Dossier" gets there too, since adding the extension turns it into
// the folder "Dossier.brivane".
TEST(ShowFiles, SaveRefusesAPathThatNamesNoFileAndCreatesNoFolder) {
  State s;
  fs::path shows = s.dir / "Shows";
  fs::create_directory(shows);
  ASSERT_EQ(save_show_file(s.files, (shows / "a").string(), kShow).ok, true);
  // Status and list are kept as raw text, so even a changed save time would be caught after the
  // refused calls.
  const std::string status_before = show_file_status(s.files).body;
  const std::string recent_before = read_file(s.files.files.dir / "recent.json");
  const std::string use_save_as = " : utilise « Enregistrer sous… ».";
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"", "Aucun fichier : utilise « Enregistrer sous… »."},
      {"Gala", "Chemin incomplet (Gala)" + use_save_as},
      {"Shows/Gala", "Chemin incomplet (Shows/Gala)" + use_save_as},
      {"./Gala", "Chemin incomplet (./Gala)" + use_save_as},
      {"/", "Nom de fichier manquant (/)" + use_save_as},
      {shows.string() + "/", "Nom de fichier manquant (" + shows.string() + "/)" + use_save_as},
      {shows.string() + "/.", "Nom de fichier manquant (" + shows.string() + "/.)" + use_save_as},
      {shows.string() + "/..", "Nom de fichier manquant (" + shows.string() + "/..)" + use_save_as},
      // A path that names a folder, with the show extension or given it.
      {(shows / "Dossier.brivane").string(), "Is a directory"},
      {(shows / "Dossier").string(), "Is a directory"},
  };
  fs::create_directory(shows / "Dossier.brivane");
  for (const auto& c : cases) {
    auto r = save_show_file(s.files, c.path, kShow);
    EXPECT_EQ(r.ok, false) << c.path;
    EXPECT_EQ(r.body, c.error) << c.path;
  }
  EXPECT_FALSE(fs::exists(s.dir / "Missing"));
  // This is the file that "/" would become if the extension were added to a path without a name.
  EXPECT_FALSE(fs::exists("/.brivane"));
  // The extra parentheses stop the macro from splitting its arguments at the comma inside the
  // braces. Upper case sorts before lower case here.
  EXPECT_EQ(testing::folder_names(shows), (std::vector<std::string>{"Dossier.brivane", "a.brivane"}));
  EXPECT_TRUE(fs::is_empty(shows / "Dossier.brivane"));
  EXPECT_EQ(testing::folder_names(s.dir.path()), (std::vector<std::string>{"Shows", "data"}));
  EXPECT_EQ(show_file_status(s.files).body, status_before);
  EXPECT_EQ(read_file(s.files.files.dir / "recent.json"), recent_before);

  // A current file restored with a relative path is refused the same way.
  s.files.files.current = fs::path("Gala.brivane");
  EXPECT_EQ(save_show_file(s.files, std::nullopt, kShow).body, "Chemin incomplet (Gala.brivane)" + use_save_as);
}

TEST(ShowFiles, SaveMakesTheMissingFolderAndItsAncestors) {
  State s;
  // One path lacks a single folder and the extension; the other lacks three folders and already
  // has the extension, which must not be added twice.
  const fs::path cases[] = {s.dir / "Shows" / "Gala", s.dir / "A" / "B" / "C" / "Gala.brivane"};
  for (const auto& path : cases) {
    auto r = save_show_file(s.files, path.string(), kShow);
    ASSERT_TRUE(r.ok) << path << ": " << r.body;
    const fs::path file = with_show_extension(path);
    EXPECT_EQ(*s.files.files.current, file);
    EXPECT_EQ(json::parse(read_file(file)), kShow) << file;
    EXPECT_EQ(testing::folder_names(file.parent_path()), std::vector<std::string>{file.filename().string()});
  }
  // A folder that cannot be made: the system's text, nothing written, the current file kept.
  write_file(s.dir / "plain", "x");
  auto r = save_show_file(s.files, (s.dir / "plain" / "Sub" / "Gala").string(), kShow);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Not a directory");
  // The current file is still the last one saved in the loop, so the failed attempt did not
  // replace it.
  EXPECT_EQ(*s.files.files.current, s.dir / "A" / "B" / "C" / "Gala.brivane");
  EXPECT_EQ(read_file(s.dir / "plain"), "x");
}

TEST(ShowFiles, OpenRefusesWhatIsNotAShow) {
  State s;
  const char* not_shows[] = {
      R"({"version":1.0,"fixtures":[]})", R"({"version":"1","fixtures":[]})",
      R"({"version":2,"fixtures":[]})",   R"({"fixtures":[]})",
      R"({"version":1})",                 R"({"version":1,"fixtures":{}})",
      R"([1])",
  };
  fs::path p = s.dir / "x.brivane";
  // These texts are valid JSON and each breaks one rule: version must be the integer 1, not 1.0 or
  // "1", and fixtures must be an array inside a top-level object. Text that does not parse gets a
  // different message, checked after the loop.
  for (const char* text : not_shows) {
    write_file(p, text);
    auto r = open_show_file(s.show, s.files, p.string());
    EXPECT_EQ(r.body, p.string() + " n'est pas un show Brivane DMX.") << text;
  }
  write_file(p, "{");
  EXPECT_EQ(open_show_file(s.show, s.files, p.string()).body, p.string() + " n'est pas un show lisible.");
  EXPECT_EQ(open_show_file(s.show, s.files, (s.dir / "none").string()).body.rfind("Lecture impossible (", 0), 0u);
  EXPECT_FALSE(s.files.files.current);
  EXPECT_FALSE(fs::exists(s.files.files.dir));
}

TEST(ShowFiles, OpenBacksUpTheWorkingShowThenRecordsTheFile) {
  State s;
  fs::path p = s.dir / "Gala.brivane";
  write_file(p, R"({"version":1,"fixtures":[],"b":1,"a":2})");
  // 1650000000 seconds and 250000000 nanoseconds make 1650000000250 milliseconds, so the check
  // further down also proves that the fraction of a second is kept.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1650000000, 250000000}};
  ::utimensat(AT_FDCWD, p.c_str(), times, 0);

  // No working show: no backup.
  auto r = open_show_file(s.show, s.files, p.string());
  ASSERT_EQ(r.ok, true) << r.body;
  EXPECT_EQ(r.body, R"({"a":2,"b":1,"fixtures":[],"version":1})");
  EXPECT_TRUE(s.backups().empty());
  EXPECT_EQ(s.status()["savedAt"], 1650000000250u);  // the file's time, not the time of opening
  EXPECT_EQ(*s.files.files.current, p);

  // A working show without content: no backup either.
  s.show.doc = J(R"({"fixtures":[],"scenes":[]})");
  open_show_file(s.show, s.files, p.string());
  EXPECT_TRUE(s.backups().empty());

  // With content in the working show, this open is the first of the three to leave a backup, hence
  // the count of one below.
  s.show.doc = kShow;
  ASSERT_EQ(open_show_file(s.show, s.files, p.string()).ok, true);
  auto b = s.backups();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].rfind("avant-ouverture-", 0), 0u);
  EXPECT_EQ(s.recent_paths(), std::vector<std::string>{p.string()});
  EXPECT_EQ(read_file(s.files.files.dir / "files.json"), "{\n  \"current\": \"" + p.string() + "\"\n}");
}

// The backup has to be made before the new file is recorded. In the opposite order, a failed
// backup would leave the new file current while the user still works on the old show. So the path,
// the saved copy, its time and both JSON files are compared with their values from before the
// call.
TEST(ShowFiles, AFailedBackupLeavesTheOldFileCurrent) {
  State s;
  fs::path old_file = s.dir / "Old.brivane";
  ASSERT_EQ(save_show_file(s.files, old_file.string(), kShow).ok, true);
  std::string files_before = read_file(s.files.files.dir / "files.json");
  std::string recent_before = read_file(s.files.files.dir / "recent.json");
  auto saved_at = s.files.files.saved_at;

  fs::path p = s.dir / "New.brivane";
  write_file(p, R"({"version":1,"fixtures":[]})");
  // The earlier save created the data folder, so this plain file can take the name that the backup
  // folder needs.
  write_file(s.files.files.dir / "autosaves", "a file: the backup cannot be written");
  s.show.doc = kShow;
  auto r = open_show_file(s.show, s.files, p.string());
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(*s.files.files.current, old_file);
  EXPECT_TRUE(json_value_eq(*s.files.files.saved, kShow));
  EXPECT_EQ(s.files.files.saved_at, saved_at);
  EXPECT_EQ(read_file(s.files.files.dir / "files.json"), files_before);
  EXPECT_EQ(read_file(s.files.files.dir / "recent.json"), recent_before);
}

TEST(ShowFiles, TheRecentListKeepsTenDistinctPathsNewestFirst) {
  State s;
  std::vector<std::string> paths;
  // Odd numbers are saved and even ones opened, so both routes have to feed the same list.
  for (int i = 1; i <= 12; ++i) {
    fs::path p = s.dir / ("show" + std::to_string(i) + ".brivane");
    paths.push_back(p.string());
    if (i % 2)
      save_show_file(s.files, p.string(), kShow);
    else {
      write_file(p, json::dump_pretty(kShow));
      open_show_file(s.show, s.files, p.string());
    }
  }
  // Reading the paths backwards and stopping after ten gives show12 down to show3; show1 and show2
  // have dropped off the end.
  std::vector<std::string> expected(paths.rbegin(), paths.rbegin() + 10);
  EXPECT_EQ(s.recent_paths(), expected);

  // Opening the fifth entry again moves it to the top without a duplicate.
  open_show_file(s.show, s.files, expected[4]);
  auto again = s.recent_paths();
  ASSERT_EQ(again.size(), 10u);
  EXPECT_EQ(again[0], expected[4]);
  EXPECT_EQ(std::count(again.begin(), again.end(), expected[4]), 1);

  // Paths differing in case are two entries.
  save_show_file(s.files, (s.dir / "Case.brivane").string(), kShow);
  save_show_file(s.files, (s.dir / "case.brivane").string(), kShow);
  EXPECT_EQ(s.recent_paths()[0], (s.dir / "case.brivane").string());
  EXPECT_EQ(s.recent_paths()[1], (s.dir / "Case.brivane").string());
}

// The name is the file name without its extension, and "exists" is true for a file but false for a
// folder of that name. Entries that are gone stay in the list, in their stored order.
TEST(ShowFiles, RecentShowsReportsNamesAndExistence) {
  State s;
  write_file(s.dir / "here.brivane", "{}");
  fs::create_directories(s.dir / "folder.brivane");
  write_file(s.files.files.dir / "recent.json",
       json::dump_pretty(Json::array({(s.dir / "here.brivane").string(), (s.dir / "gone.brivane").string(),
                                      (s.dir / "folder.brivane").string()})));
  EXPECT_EQ(recent_shows(s.files).body,
            R"([{"path":")" + (s.dir / "here.brivane").string() + R"(","name":"here","exists":true},)" +
                R"({"path":")" + (s.dir / "gone.brivane").string() + R"(","name":"gone","exists":false},)" +
                R"({"path":")" + (s.dir / "folder.brivane").string() + R"(","name":"folder","exists":false}])");

  // A list with a bad element reads as empty; the next save replaces it.
  write_file(s.files.files.dir / "recent.json", R"([5, "/x.brivane"])");
  // A single bad element discards the whole list, including the good path beside it.
  EXPECT_EQ(recent_shows(s.files).body, "[]");
  save_show_file(s.files, (s.dir / "y").string(), kShow);
  EXPECT_EQ(s.recent_paths(), std::vector<std::string>{(s.dir / "y.brivane").string()});
}

TEST(ShowFiles, ClearRecentShowsReportsAFailedWrite) {
  State s;
  save_show_file(s.files, (s.dir / "y").string(), kShow);
  EXPECT_EQ(clear_recent_shows(s.files).body, "null");
  EXPECT_EQ(read_file(s.files.files.dir / "recent.json"), "[]");
  save_show_file(s.files, (s.dir / "y").string(), kShow);
  Outcome r;
  {
    testing::ScopedDiskFull full;
    r = clear_recent_shows(s.files);
  }
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body.rfind("Écriture impossible (", 0), 0u) << r.body;
  // The list is read again from disk, so the entry still being there shows that the failed clear
  // did not damage recent.json.
  EXPECT_EQ(s.recent_paths().size(), 1u);
}

// Without a current file there is no saved copy to compare with, so a show with content counts as
// dirty and an empty one does not. Forgetting resets files.json but leaves the recent list as it
// was.
TEST(ShowFiles, ForgetAndMarkClean) {
  State s;
  s.show.doc = kShow;
  save_show_file(s.files, (s.dir / "Gala").string(), kShow);
  std::string recent_before = read_file(s.files.files.dir / "recent.json");
  Json st = J(forget_show_file(s.show, s.files).body);
  EXPECT_EQ(json::dump_compact(st), R"({"dirty":true,"fileName":null,"path":null,"savedAt":null})");
  EXPECT_EQ(read_file(s.files.files.dir / "files.json"), "{\n  \"current\": null\n}");
  EXPECT_EQ(read_file(s.files.files.dir / "recent.json"), recent_before);
  s.show.doc = J(R"({"fixtures":[]})");
  EXPECT_EQ(J(forget_show_file(s.show, s.files).body)["dirty"], false);

  // Without a current file: the dirty rule against no saved copy.
  EXPECT_EQ(J(mark_show_clean(s.files, kShow).body)["dirty"], true);
  EXPECT_FALSE(s.files.files.saved);

  // With one: clean, the save time kept; the same show sent again stays clean.
  fs::path p = s.dir / "Gala.brivane";
  open_show_file(s.show, s.files, p.string());
  auto saved_at = s.files.files.saved_at;
  Json edited = kShow;
  edited["name"] = "Gala (normalised)";
  s.files.files.dirty = true;
  // Marking clean replaces the saved copy with the show passed in and clears the flag, but writes
  // no file, so saved_at must not move.
  st = J(mark_show_clean(s.files, edited).body);
  EXPECT_EQ(st["dirty"], false);
  EXPECT_EQ(s.files.files.saved_at, saved_at);
  SharedEngine engine;
  std::optional<fs::path> show_path = s.files.files.dir / "show.json";
  // Sending the same show again has to find it equal to the new saved copy. Had the flag alone
  // been cleared, comparing with the opened version would make the show dirty again because of its
  // new name.
  apply_show(engine, show_path, s.show, s.files, edited, {}, {}, AimSetup{});
  EXPECT_FALSE(s.files.files.dirty);
}

// Records each request before it throws or answers, so a test can inspect what was asked even when
// the dialog fails. An empty answer, the default, acts as a cancelled dialog.
class ScriptedDialog final : public FileDialog {
 public:
  std::optional<fs::path> answer;
  bool fail = false;
  std::vector<FileDialogRequest> asked;
  std::optional<fs::path> choose(const FileDialogRequest& r) override {
    asked.push_back(r);
    if (fail) throw std::runtime_error("no dialog");
    return answer;
  }
};

TEST(ShowFiles, ChooseShowPath) {
  State s;
  ScriptedDialog d;
  EXPECT_EQ(choose_show_path(s.files, d, true, std::nullopt).body, "null");
  ASSERT_EQ(d.asked.size(), 1u);
  EXPECT_TRUE(d.asked[0].save);
  EXPECT_EQ(d.asked[0].proposed_name, "Show.brivane");
  EXPECT_EQ(d.asked[0].filter_name, "Show Brivane DMX");
  EXPECT_EQ(d.asked[0].extensions, std::vector<std::string>{"brivane"});
  EXPECT_FALSE(d.asked[0].start_folder);

  // A slash cannot be part of a file name and becomes a space. A name made up of dots leaves
  // nothing usable, so the default "Show" returns.
  choose_show_path(s.files, d, true, std::string("Gala/2026"));
  EXPECT_EQ(d.asked.back().proposed_name, "Gala 2026.brivane");
  choose_show_path(s.files, d, true, std::string("...."));
  EXPECT_EQ(d.asked.back().proposed_name, "Show.brivane");

  s.files.files.current = s.dir / "Shows/Gala.brivane";
  // The quotes and the accented letter check that the path is escaped properly and comes back
  // unchanged after parsing.
  d.answer = s.dir / "Shows/Été \"2026\".brivane";
  auto r = choose_show_path(s.files, d, false, std::nullopt);
  EXPECT_FALSE(d.asked.back().save);
  EXPECT_EQ(d.asked.back().start_folder, s.dir / "Shows");
  EXPECT_EQ(J(r.body).get<std::string>(), (s.dir / "Shows/Été \"2026\".brivane").string());

  // The byte 0xFF cannot occur in UTF-8, so this path has no valid JSON text and the answer is the
  // same "null" as for a cancelled dialog.
  d.answer = fs::path("/tmp/bad\xFF.brivane");
  EXPECT_EQ(choose_show_path(s.files, d, false, std::nullopt).body, "null");
  // An exception from the dialog must not reach the caller; it is answered like a cancel.
  d.fail = true;
  EXPECT_EQ(choose_show_path(s.files, d, false, std::nullopt).body, "null");
  CancelledFileDialog cancelled;
  EXPECT_EQ(choose_show_path(s.files, cancelled, true, std::nullopt).body, "null");
}

}  // namespace
}  // namespace brivane
