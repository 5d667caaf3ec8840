// Backups in the autosaves folder, the backup list, restore and autosave.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "storage/backups.hpp"
#include "storage/json_file.hpp"
#include "storage_test_util.hpp"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::read_file;
using testing::write_file;
using testing::TempDir;

using testing::J;

// Checks how copies of a show are written, pruned, listed, restored and saved periodically, inside
// temporary folders. The first tests call write_backup and list_backup_files on a bare folder,
// with file times set by hand and a fixed clock so that order and names are predictable. Later
// ones go through backup_show, restore_backup and autosave_step, which share a working show and a
// file state held in State. Where a write has to fail, a plain file takes the place of the
// autosaves folder.
const Json kShow = J(R"({"version":1,"fixtures":[{"id":1},{"id":2}],"scenes":[{}],
  "executors":[{"cues":[1]},{"cues":[]},{"cues":{}},5,{"id":4,"cues":[{"fade":1}]}]})");

// UTIME_OMIT leaves the access time alone. ASSERT_EQ needs a void function, and when it fails it
// leaves this helper, not the test that called it.
void set_mtime(const fs::path& p, std::int64_t secs, long nsec = 0) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {secs, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Directory iteration has no defined order, so the names are sorted and tests may index them. The
// iterator throws if the folder is missing.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

WallClock fixed_clock(std::int64_t ms) {
  return [ms] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)); };
}

// Thirty backups plus the new one make 31, one over the limit, so the oldest must go. The labels
// cycle with i % 4, which shows that the limit covers the labels together rather than thirty per
// label.
TEST(WriteBackup, WritesTheLabelledFileAndKeepsTheNewestThirty) {
  TempDir dir;
  fs::path a = dir / "autosaves";
  const char* labels[] = {"avant-vidage", "auto", "avant-ouverture", "x"};
  for (int i = 0; i < 30; ++i) {
    fs::path p = a / (std::string(labels[i % 4]) + "-" + std::to_string(1000 + i) + ".json");
    write_file(p, "{}");
    set_mtime(p, 1'000'000 + i);  // the first one, "avant-vidage", is the oldest
  }
  // These three are older than the rest and would be deleted first if they counted as backups.
  // They survive, so the final count is 30 + 3 = 33.
  for (const char* other : {"notes.txt", "OLD.JSON", ".json"}) {
    write_file(a / other, "x");
    set_mtime(a / other, 1);
  }
  ASSERT_EQ(write_backup(dir.path(), "auto", kShow, fixed_clock(1'700'000'000'123)), std::nullopt);
  EXPECT_EQ(read_file(a / "auto-1700000000123.json"), json::dump_pretty(kShow));
  auto names = names_in(a);
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "avant-vidage-1000.json"), 0);
  for (const char* kept : {"notes.txt", "OLD.JSON", ".json", "auto-1001.json"})
    EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
}

TEST(WriteBackup, NeverDeletesTheBackupJustWritten) {
  TempDir dir;
  fs::path a = dir / "autosaves";
  // Thirty files dated after the clock (a clock set back, files copied in).
  for (int i = 0; i < 30; ++i) {
    fs::path p = a / ("auto-" + std::to_string(i) + ".json");
    write_file(p, "{}");
    set_mtime(p, 4'000'000'000 + i);
  }
  // The new file is dated earlier than the other thirty, so keeping the thirty newest by time
  // alone would delete it. It has to be left out of the choice.
  ASSERT_EQ(write_backup(dir.path(), "avant-modele", kShow, fixed_clock(5)), std::nullopt);
  auto names = names_in(a);
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "avant-modele-5.json"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "auto-0.json"), 0);  // the oldest of the others
}

TEST(WriteBackup, EqualTimesPruneTheSmallerName) {
  TempDir dir;
  fs::path a = dir / "autosaves";
  // The loop runs past 'z' to '~' in ASCII: 26 letters and four more characters give thirty names.
  // The new file is then the 31st, and the shared time leaves the name to decide.
  for (char c = 'a'; c < 'a' + 30; ++c) {
    fs::path p = a / (std::string(1, c) + ".json");
    write_file(p, "{}");
    set_mtime(p, 1000);
  }
  ASSERT_EQ(write_backup(dir.path(), "auto", kShow), std::nullopt);
  EXPECT_FALSE(fs::exists(a / "a.json"));
  EXPECT_TRUE(fs::exists(a / "b.json"));
}

TEST(WriteBackup, AShowWithoutContentWritesAndPrunesNothing) {
  TempDir dir;
  // Thirty-one files already exceed the limit by one, so a pruning pass would show up as a lower
  // count.
  for (int i = 0; i < 31; ++i) write_file(dir / ("autosaves/auto-" + std::to_string(i) + ".json"), "{}");
  // Skipping an empty show returns nullopt, just as a successful write does, so the caller cannot
  // tell the two apart.
  ASSERT_EQ(write_backup(dir.path(), "auto", J(R"({"version":1,"fixtures":[],"scenes":[]})")), std::nullopt);
  EXPECT_EQ(names_in(dir / "autosaves").size(), 31u);
}

TEST(WriteBackup, AFailedWriteIsReported) {
  TempDir dir;
  write_file(dir / "autosaves", "a file where the folder should be");
  auto err = write_backup(dir.path(), "auto", kShow);
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->empty());
}

// Times are set in seconds and listed in milliseconds, so 500 becomes 500000. Files that must be
// left out are dated 900, later than the accepted ones, so a wrongly admitted file would top the
// list. kShow counts as 2 fixtures, 1 scene and 2 executors: an executor counts when its "cues" is
// a non-empty array, which leaves out [], {} and the bare 5.
TEST(BackupList, LabelsCountsAndOrder) {
  TempDir dir;
  std::string show = json::dump_pretty(kShow);
  struct {
    const char* name;
    std::string bytes;
    std::int64_t mtime;
  } files[] = {
      {"show.prev.json", show, 500},
      {"show.prev.json2.json", show, 400},
      {"show.avant-vide-17.json", show, 300},
      {"show.sauvegarde.json", show, 300},
      {"show.avant-maj-2.json", show, 200},
      {"show.prev.json.old", show, 900},
      {"show.json", show, 900},
      {"show.tmp", show, 900},
      {"show.v10.json", R"({"version":1.0,"fixtures":[]})", 900},
      {"show.vtext.json", R"({"version":"1","fixtures":[]})", 900},
      {"show.nofix.json", R"({"version":1})", 900},
      {"show.broken.json", "{", 900},
      {"autosaves/auto-1.json", show, 600},
      {"autosaves/avant-ouverture-1.json", R"({"version":1,"fixtures":[]})", 700},
      {"autosaves/avant-modele-1.json", show, 100},
      {"autosaves/avant-restauration-1.json", show, 100},
      {"autosaves/avant-generation-1.json", show, 100},
      {"autosaves/avant-vidage-1.json", show, 100},
      {"autosaves/mine.json", show, 50},
      {"autosaves/notes.txt", show, 900},
  };
  for (const auto& f : files) {
    write_file(dir / f.name, f.bytes);
    set_mtime(dir / f.name, f.mtime);
  }
  // Joining the entries into one string checks order, labels, times and counts together. The
  // newest comes first, and equal times are ordered by descending id, so at 100000 "avant-vidage"
  // precedes "avant-restauration".
  std::string got;
  for (const auto& b : list_backup_files(dir.path()))
    got += b.id + "|" + b.label + "|" + std::to_string(b.time) + "|" + std::to_string(b.fixtures) + "," +
           std::to_string(b.scenes) + "," + std::to_string(b.executors) + "\n";
  EXPECT_EQ(got,
            "autosaves/avant-ouverture-1.json|Avant d'ouvrir un autre show|700000|0,0,0\n"
            "autosaves/auto-1.json|Automatique (toutes les 10 min)|600000|2,1,2\n"
            "show.prev.json|Copie au démarrage|500000|2,1,2\n"
            "show.prev.json2.json|Sauvegarde|400000|2,1,2\n"
            "show.sauvegarde.json|Sauvegarde de secours|300000|2,1,2\n"
            "show.avant-vide-17.json|Avant un show vide|300000|2,1,2\n"
            "show.avant-maj-2.json|Avant une mise à jour|200000|2,1,2\n"
            "autosaves/avant-vidage-1.json|Avant de vider les exécuteurs|100000|2,1,2\n"
            "autosaves/avant-restauration-1.json|Avant une restauration|100000|2,1,2\n"
            "autosaves/avant-modele-1.json|Avant un show à partir d'un modèle|100000|2,1,2\n"
            "autosaves/avant-generation-1.json|Avant une programmation automatique|100000|2,1,2\n"
            "autosaves/mine.json|Sauvegarde|50000|2,1,2\n");

  ShowFilesState state;
  state.files.dir = dir.path();
  auto r = list_backups(state);
  ASSERT_EQ(r.ok, true);
  // The raw text is compared because parsing it would lose the order of the fields.
  const std::string first =
      R"([{"id":"autosaves/avant-ouverture-1.json","label":"Avant d'ouvrir un autre show","time":700000,"fixtures":0,"scenes":0,"executors":0},)";
  EXPECT_EQ(r.body.substr(0, first.size()), first);
}

// Both files share one time, so descending id order decides. A prefix is the smaller string and
// therefore comes last.
TEST(BackupList, AnIdThatIsAPrefixOfAnotherComesAfterIt) {
  TempDir dir;
  std::string show = R"({"version":1,"fixtures":[]})";
  for (const char* n : {"show.a.json", "show.a.json.json"}) {
    write_file(dir / n, show);
    set_mtime(dir / n, 10);
  }
  auto list = list_backup_files(dir.path());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "show.a.json.json");
}

// The streaming count must accept, refuse and count exactly as the document does.
TEST(BackupList, StreamedSummaryMatchesTheDocument) {
  // The outer object plus 254 arrays is 255 levels deep; the other text has 257. No verdict is
  // written down for either, the two readers just have to agree.
  std::string deep_ok = R"({"version":1,"fixtures":[],"x":)" + std::string(254, '[') + std::string(254, ']') + "}";
  std::string too_deep = R"({"version":1,"fixtures":[],"x":)" + std::string(256, '[') + std::string(256, ']') + "}";
  // Besides wrong types and trailing bytes, the texts repeat keys at the top level, in a nested
  // object and late in a long object, where "k3" returns after seventeen distinct keys. A
  // duplicate that one reader refuses and the other accepts fails the comparison.
  const std::string texts[] = {
      R"({"version":1,"fixtures":[]})",
      json::dump_pretty(kShow),
      R"({"fixtures":[1,[2,3],{"a":[]}],"version":1,"scenes":[[],{}],"executors":[{"cues":[[]]},{"x":{"cues":[1]}}]})",
      R"({"version":1,"fixtures":[],"scenes":{"a":1},"executors":{"cues":[1]}})",
      R"({"version":1,"fixtures":[],"nested":{"fixtures":[1,2],"version":2}})",
      R"({"version":1.0,"fixtures":[]})",
      R"({"version":"1","fixtures":[]})",
      R"({"version":2,"fixtures":[]})",
      R"({"version":-1,"fixtures":[]})",
      R"({"version":1,"fixtures":{}})",
      R"({"version":1})",
      R"([{"version":1,"fixtures":[]}])",
      R"({"version":1,"fixtures":[],"a":{"b":1,"b":2}})",
      R"({"version":1,"fixtures":[],"version":1})",
      R"({"version":1,"fixtures":[{"k1":1,"k2":1,"k3":1,"k4":1,"k5":1,"k6":1,"k7":1,"k8":1,"k9":1,"k10":1,"k11":1,"k12":1,"k13":1,"k14":1,"k15":1,"k16":1,"k17":1,"k3":2}]})",
      R"({"version":1,"fixtures":[{"k1":1,"k2":1,"k3":1,"k4":1,"k5":1,"k6":1,"k7":1,"k8":1,"k9":1,"k10":1,"k11":1,"k12":1,"k13":1,"k14":1,"k15":1,"k16":1,"k17":1}]})",
      R"({"version":1,"fixtures":[]} x)",
      R"({"version":1,"fixtures":[]} {})",
      std::string(R"({"version":1,"fixtures":[]})") + '\0' + "{}",
      "\xEF\xBB\xBF{\"version\":1,\"fixtures\":[]}",
      " \n{\"version\":1,\"fixtures\":[]}\t\r\n",
      R"({"version":1,"fixtures":[],"s":"\ud800"})",
      R"({"version":1,"fixtures":[1e400]})",
      "",
      deep_ok,
      too_deep,
  };
  // Nothing may follow the show, not even behind a zero byte.
  EXPECT_FALSE(summarize_show_text(std::string(R"({"version":1,"fixtures":[]})") + '\0' + "{}"));
  for (const auto& text : texts) {
    auto doc = json::parse(text);
    std::optional<ShowSummary> expected;
    // An unreadable text and a readable one that is not a show both leave expected empty, as the
    // streaming function has one empty answer for both.
    if (doc && is_show_document(*doc)) expected = show_summary(*doc);
    auto got = summarize_show_text(text);
    EXPECT_EQ(got.has_value(), expected.has_value()) << text.substr(0, 200);
    if (got && expected) {
      EXPECT_EQ(*got, *expected) << text.substr(0, 200);
    }
  }
}

// dir is declared first, so it exists before the constructor body uses it and is destroyed after
// the other members. autosaves() checks for the folder because names_in would throw without it.
struct State {
  TempDir dir;
  WorkingShow show;
  ShowFilesState files;
  State() { files.files.dir = dir.path(); }
  std::vector<std::string> autosaves() const {
    return fs::exists(dir / "autosaves") ? names_in(dir / "autosaves") : std::vector<std::string>{};
  }
};

TEST(BackupShow, ReasonsAndWrites) {
  State s;
  // write_backup accepts "auto" as a label, yet it is refused here as a requested reason.
  EXPECT_EQ(backup_show(s.show, s.files, "auto").body, "raison inconnue");
  EXPECT_EQ(backup_show(s.show, s.files, "avant-generation").body, "null");  // no working show
  s.show.doc = J(R"({"fixtures":[],"scenes":[]})");
  EXPECT_EQ(backup_show(s.show, s.files, "avant-vidage").body, "null");
  EXPECT_TRUE(s.autosaves().empty());
  s.show.doc = kShow;
  auto r = backup_show(s.show, s.files, "avant-generation");
  EXPECT_EQ(r.ok, true);
  auto names = s.autosaves();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("avant-generation-", 0), 0u);
  fs::remove_all(s.dir / "autosaves");
  write_file(s.dir / "autosaves", "file");
  EXPECT_EQ(backup_show(s.show, s.files, "avant-vidage").ok, false);
}

// An id has to match a listed one character for character. "autosaves//auto-5.json" would lead to
// a readable show as a path, but it is not spelled like the listed "autosaves/auto-5.json".
// "show.bad.json" exists too, but its version 2 keeps it off the list.
TEST(RestoreBackup, OnlyAListedBackupIsRead) {
  State s;
  std::string show = R"({"version":1,"fixtures":[{"id":9}]})";
  write_file(s.dir / "autosaves/auto-5.json", show);
  write_file(s.dir / "show.bad.json", R"({"version":2,"fixtures":[]})");
  write_file(s.dir / "outside.json", show);
  // This file lies beside the temporary folder, so the test has to remove it by hand below.
  write_file(s.dir.path().parent_path() / (s.dir.path().filename().string() + "-sibling.json"), show);
  const std::string refused[] = {
      "../" + s.dir.path().filename().string() + "-sibling.json",
      "autosaves/../outside.json",
      "outside.json",
      (s.dir / "autosaves/auto-5.json").string(),
      "autosaves//auto-5.json",
      "./autosaves/auto-5.json",
      "show.bad.json",
      "autosaves/auto-6.json",
      "",
  };
  for (const auto& id : refused) EXPECT_EQ(restore_backup(s.show, s.files, id).body, "Cette sauvegarde n'existe plus.") << id;
  fs::remove(s.dir.path().parent_path() / (s.dir.path().filename().string() + "-sibling.json"));

  // No working show: answered without an "avant-restauration" backup.
  auto r = restore_backup(s.show, s.files, "autosaves/auto-5.json");
  ASSERT_EQ(r.ok, true) << r.body;
  EXPECT_EQ(r.body, R"({"fixtures":[{"id":9}],"version":1})");
  EXPECT_EQ(s.autosaves().size(), 1u);

  s.show.doc = kShow;
  r = restore_backup(s.show, s.files, "autosaves/auto-5.json");
  EXPECT_EQ(r.ok, true);
  auto names = s.autosaves();
  ASSERT_EQ(names.size(), 2u);
  // Sorting puts "auto-5.json" first because 'u' comes before 'v', so index 1 is the copy made
  // during the restore. It holds the show being worked on, not the restored one.
  EXPECT_EQ(names[1].rfind("avant-restauration-", 0), 0u);
  EXPECT_EQ(read_file(s.dir / "autosaves" / names[1]), json::dump_pretty(kShow));
  // Restoring does not make the backup the current file.
  EXPECT_FALSE(s.files.files.current);

  fs::remove(s.dir / "autosaves/auto-5.json");
  EXPECT_EQ(restore_backup(s.show, s.files, "autosaves/auto-5.json").body, "Cette sauvegarde n'existe plus.");
}

// A missing or malformed value gives 600 seconds. One leading plus and leading zeros are allowed;
// spaces, units, a minus sign and non-ASCII digits are not. "0" stays 0 instead of becoming the
// default. The largest 64-bit value is kept, and one more would overflow, so it gives 600.
TEST(Autosave, PeriodFromTheEnvironment) {
  struct {
    const char* value;
    std::uint64_t secs;
  } cases[] = {
      {nullptr, 600}, {"", 600},      {"300", 300}, {"+300", 300}, {"0", 0},  {"+", 600},
      {"-", 600},     {"-5", 600},    {" 300", 600}, {"300 ", 600}, {"5m", 600}, {"++5", 600},
      {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 600},
      {"00042", 42},  {"\xC3\xA9", 600}, {"٣", 600},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_autosave_secs(c.value), c.secs) << (c.value ? c.value : "(unset)");
  testing::ScopedEnv env("BRIVANE_AUTOSAVE_SECS", "+12");
  EXPECT_EQ(autosave_secs_from_env(), 12u);
}

TEST(Autosave, OnlyAChangedShowWithContentIsSaved) {
  State s;
  Json start = kShow;
  s.show.doc = start;
  // last is the snapshot that autosave_step compares with and updates. Seeding it with the
  // starting show means that start-up alone causes no save.
  std::optional<Json> last = start;
  EXPECT_FALSE(autosave_step(s.show, s.files, last));  // unchanged since start-up
  EXPECT_TRUE(s.autosaves().empty());

  Json changed = start;
  changed["name"] = "Gala";
  s.show.doc = changed;
  s.show.doc = start;  // changed and changed back within the period
  EXPECT_FALSE(autosave_step(s.show, s.files, last));
  EXPECT_TRUE(s.autosaves().empty());

  s.show.doc = J(R"({"fixtures":[],"scenes":[]})");  // changed but empty: skipped, last kept
  EXPECT_FALSE(autosave_step(s.show, s.files, last));
  EXPECT_TRUE(json_value_eq(*last, start));

  s.show.doc = changed;
  EXPECT_TRUE(autosave_step(s.show, s.files, last, fixed_clock(42)));
  EXPECT_EQ(s.autosaves(), std::vector<std::string>{"auto-42.json"});
  EXPECT_FALSE(autosave_step(s.show, s.files, last, fixed_clock(43)));
  EXPECT_EQ(s.autosaves().size(), 1u);

  // A failed write still becomes the last snapshot: no retry until the next change.
  fs::remove_all(s.dir / "autosaves");
  write_file(s.dir / "autosaves", "file");
  changed["name"] = "Gala 2";
  s.show.doc = changed;
  // The result is true although the write failed, so it reports an attempt and not a success.
  EXPECT_TRUE(autosave_step(s.show, s.files, last));
  EXPECT_FALSE(autosave_step(s.show, s.files, last));
}

TEST(Autosave, TheLoopSleepsThePeriodBeforeEachRound) {
  struct Stop {};
  State s;
  s.show.doc = kShow;
  int rounds = 0;
  std::vector<std::chrono::seconds> pauses;
  auto sleep = [&](std::chrono::seconds d) {
    pauses.push_back(d);
    // The counter is 0 and 1 at the first two pauses, so two rounds run. The third pause is
    // recorded and then throws, which is how the test gets out of the loop.
    if (rounds++ == 2) throw Stop{};
  };
  EXPECT_THROW(autosave_loop(s.show, s.files, std::chrono::seconds(7), std::nullopt, sleep, fixed_clock(9)), Stop);
  EXPECT_EQ(pauses, (std::vector<std::chrono::seconds>(3, std::chrono::seconds(7))));
  EXPECT_EQ(s.autosaves(), std::vector<std::string>{"auto-9.json"});  // no start snapshot: the first round saves
}

TEST(Autosave, TheThreadWritesAfterAChange) {
  // The thread runs until its process ends, so it runs in a forked child.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The folder is made before the fork, and the "fast" style does not run the test again in the
  // child, so both processes use the same path.
  TempDir dir;
  // Period 0 avoids a long wait, and kShow as the starting snapshot leaves the change as the
  // reason to save. std::_Exit runs no destructors, so the child leaves the folder for the parent
  // to read. Exit code 2 means that the thread did not start, 1 that no file appeared in about
  // five seconds.
  EXPECT_EXIT(
      {
        WorkingShow show;
        ShowFilesState files;
        files.files.dir = dir.path();
        show.doc = kShow;
        if (!start_autosave_thread(show, files, 0, kShow)) std::_Exit(2);
        {
          Json changed = kShow;
          changed["name"] = "x";
          std::lock_guard lock(show.mutex);
          show.doc = changed;
        }
        for (int i = 0; i < 500; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          std::lock_guard lock(files.mutex);
          if (fs::exists(dir / "autosaves") && !fs::is_empty(dir / "autosaves")) std::_Exit(0);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  auto names = names_in(dir / "autosaves");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("auto-", 0), 0u);
}

}  // namespace
}  // namespace brivane
