// Templates in the templates folder, and the saved room plans.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "storage/json_file.hpp"
#include "storage/templates.hpp"
#include "storage_test_util.hpp"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::read_file;
using testing::write_file;
using testing::TempDir;

using testing::J;

// Checks saving, listing, loading and deleting templates, and reading and writing the room plans,
// against real files in a temporary folder. Template tests build a State, whose data folder holds
// the templates and autosaves subfolders, then compare the answer of a call with what is on disk.
// Plan tests pass a path straight to get_plans and set_plans. Answers are JSON text on success and
// plain text on failure, so a body goes through J only when the call succeeded.
const Json kShow = J(R"({"version":1,"fixtures":[{"id":1},{"id":2}],"scenes":[{}],"executors":[{"cues":[1]},{"cues":[]}]})");

struct State {
  TempDir dir;
  WorkingShow show;
  ShowFilesState files;
  State() { files.files.dir = dir.path(); }
  fs::path templates() const { return dir / "templates"; }
  // Names keep the order the listing gave them, so a comparison also checks its sorting. files_in
  // sorts instead, because directory order is unspecified.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& t : J(list_templates(files).body)) out.push_back(t["name"].get<std::string>());
    return out;
  }
  std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    // A missing folder counts as empty: iterating over it would throw, and some tests look at
    // autosaves before anything has created it.
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(Templates, SaveUnderTheSanitisedName) {
  State s;
  EXPECT_EQ(list_templates(s.files).body, "[]");
  auto r = save_template(s.files, "  Gala: salle B  ", kShow);
  ASSERT_EQ(r.ok, true) << r.body;
  EXPECT_EQ(r.body, "\"Gala salle B\"");
  EXPECT_EQ(read_file(s.templates() / "Gala salle B.brivane"), json::dump_pretty(kShow));
  Json list = J(list_templates(s.files).body);
  ASSERT_EQ(list.size(), 1u);
  // Compared as raw text because parsing would reorder the keys. The 62 characters stop just
  // before the time, which changes from run to run. kShow has two executors but the count is 1:
  // the one with an empty cue list is left out.
  EXPECT_EQ(list_templates(s.files).body.substr(0, 62),
            R"([{"name":"Gala salle B","fixtures":2,"scenes":1,"executors":1,)");
  EXPECT_GT(list[0]["time"].get<std::uint64_t>(), 0u);

  // Nothing usable remains of these names once cleaned, so all three calls must refuse them with
  // the same message instead of touching a file called just ".brivane".
  for (const char* bad : {"...", "..", ":*?", " \t ", ""}) {
    EXPECT_EQ(save_template(s.files, bad, kShow).body, "Donne un nom au modèle.") << bad;
    EXPECT_EQ(load_template(s.show, s.files, bad).body, "Donne un nom au modèle.") << bad;
    EXPECT_EQ(delete_template(s.files, bad).body, "Donne un nom au modèle.") << bad;
  }
  EXPECT_EQ(s.files_in(s.templates()).size(), 1u);

  std::string long_name(80, 'x');
  EXPECT_EQ(save_template(s.files, long_name, kShow).body, "\"" + std::string(60, 'x') + "\"");
  // Names are cut at 60 characters, so this one lands on the file of the 80 x's and replaces it.
  // The folder still holds two files, and loading by the long name gives the second content.
  save_template(s.files, std::string(60, 'x') + "different tail", J(R"({"version":1,"fixtures":[]})"));
  EXPECT_EQ(s.files_in(s.templates()).size(), 2u);
  EXPECT_EQ(load_template(s.show, s.files, long_name).body, R"({"fixtures":[],"version":1})");
}

TEST(Templates, NamesNeverLeaveTheFolder) {
  State s;
  // A decoy one level above the templates: an unfiltered "../x" would overwrite or delete exactly
  // this file.
  write_file(s.dir / "x.brivane", "{}");
  for (const char* name : {"../x", "../../etc/passwd", "..\\x", "/etc/x", "a/../../b", "./x"}) {
    auto r = save_template(s.files, name, kShow);
    ASSERT_EQ(r.ok, true) << name;
    std::string stored = J(r.body).get<std::string>();
    EXPECT_EQ(stored.find('/'), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(s.templates() / (stored + ".brivane"))) << name;
  }
  EXPECT_EQ(s.files_in(s.dir.path()), (std::vector<std::string>{"templates", "x.brivane"}));
  EXPECT_EQ(delete_template(s.files, "../x").ok, true);  // templates/x.brivane
  EXPECT_EQ(delete_template(s.files, "../x").ok, false);
  EXPECT_TRUE(fs::exists(s.dir / "x.brivane"));
}

TEST(Templates, ListingSortAndFilter) {
  State s;
  for (const char* n : {"beta", "Alpha", "alpha2", "Éclair", "zulu"}) save_template(s.files, n, kShow);
  write_file(s.templates() / "notes.txt", "{}");
  write_file(s.templates() / "GALA.BRIVANE", "{}");
  write_file(s.templates() / "x.brivane", "not json");
  write_file(s.templates() / "y.brivane", "[1,2]");
  write_file(s.templates() / ".brivane", "{}");
  fs::create_directories(s.templates() / "dir.brivane");
  // Order ignores case, so "Alpha" comes before "beta", but "Éclair" follows "zulu" because é
  // sorts after the ASCII letters. An upper-case extension, an empty stem, a folder and invalid
  // JSON are left out. "y" stays, since its content is valid JSON even though it is not a show.
  EXPECT_EQ(s.names(), (std::vector<std::string>{"Alpha", "alpha2", "beta", "y", "zulu", "Éclair"}));
  for (const auto& t : J(list_templates(s.files).body))
    if (t["name"] == "y") {
      // An array has no fixtures, scenes or executors, so each count is 0. The time is copied from
      // the entry itself as it can't be known beforehand.
      EXPECT_EQ(json::dump_compact(t), R"({"executors":0,"fixtures":0,"name":"y","scenes":0,"time":)" +
                                           std::to_string(t["time"].get<std::uint64_t>()) + "}");
    }
  EXPECT_EQ(unicode_lower("ÉCLAIR ΟΔΟΣ"), "éclair οδος");  // full mapping, final sigma included
}

TEST(Templates, LoadChecksTheShowAndBacksUpTheWorkingShow) {
  State s;
  write_file(s.templates() / "y.brivane", "[1,2]");
  // The file is found under the cleaned name "y", while the message quotes the name as it was
  // given, spaces included.
  EXPECT_EQ(load_template(s.show, s.files, " y ").body, "Le modèle «  y  » est illisible.");
  auto r = load_template(s.show, s.files, "absent");
  EXPECT_EQ(r.ok, false);
  // Only the start is compared; the reason that follows is left open.
  EXPECT_EQ(r.body.rfind("Lecture impossible (" + (s.templates() / "absent.brivane").string() + ") : ", 0), 0u);

  save_template(s.files, "Rig", kShow);
  EXPECT_EQ(load_template(s.show, s.files, "Rig").ok, true);  // no working show
  // A show without fixtures or scenes has nothing worth keeping, so loading over it makes no
  // backup, just as with no show at all.
  s.show.doc = J(R"({"fixtures":[],"scenes":[]})");
  load_template(s.show, s.files, "Rig");
  EXPECT_TRUE(s.files_in(s.dir / "autosaves").empty());

  s.show.doc = kShow;
  r = load_template(s.show, s.files, "Rig");
  EXPECT_EQ(J(r.body), kShow);
  auto backups = s.files_in(s.dir / "autosaves");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].rfind("avant-modele-", 0), 0u);
  // Loading a template must not set a current file.
  EXPECT_FALSE(s.files.files.current);

  fs::remove_all(s.dir / "autosaves");
  // A plain file now stands where the backup folder should be. The template is still readable, but
  // the load must fail because the working show can't be backed up first.
  write_file(s.dir / "autosaves", "file");
  EXPECT_EQ(load_template(s.show, s.files, "Rig").ok, false);
}

TEST(Templates, Delete) {
  State s;
  save_template(s.files, "Rig", kShow);
  EXPECT_EQ(delete_template(s.files, "Rig").body, "null");
  EXPECT_FALSE(fs::exists(s.templates() / "Rig.brivane"));
  auto r = delete_template(s.files, "Rig");
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "No such file or directory");
  EXPECT_TRUE(fs::exists(s.templates()));
}

// The name a save answers and the listing shows is the name the page sends
// back to load or delete: cleaning it again must name the same file.
void expect_listed_name_loads_and_deletes(State& s, const std::string& name) {
  // The templates folder must be empty on entry, since the checks below expect this one file
  // alone; the delete at the end leaves it empty for the next name. A failed ASSERT here leaves
  // only this helper, and the calling test goes on.
  auto saved = save_template(s.files, name, kShow);
  ASSERT_TRUE(saved.ok) << name << ": " << saved.body;
  const std::string listed = J(saved.body).get<std::string>();
  EXPECT_EQ(s.names(), std::vector<std::string>{listed}) << name;
  EXPECT_EQ(s.files_in(s.templates()), std::vector<std::string>{listed + ".brivane"}) << name;
  auto loaded = load_template(s.show, s.files, listed);
  EXPECT_TRUE(loaded.ok) << name << " listed as " << listed << ": " << loaded.body;
  // A failed load answers with a plain message, and J dereferences the parse result unchecked, so
  // the body is parsed only after success.
  if (loaded.ok) {
    EXPECT_EQ(J(loaded.body), kShow);
  }
  auto deleted = delete_template(s.files, listed);
  EXPECT_TRUE(deleted.ok) << name << " listed as " << listed << ": " << deleted.body;
  EXPECT_EQ(s.files_in(s.templates()), std::vector<std::string>{}) << name;
}

TEST(Templates, EveryListedNameLoadsAndDeletes) {
  // In the case of 59 e's and "éé", a cut after 60 bytes would split the first é, which takes two
  // bytes in UTF-8.
  const std::string cases[] = {
      std::string(59, 'a') + ".b",     // the cut ends in a dot
      std::string(59, 'a') + " bc",    // the cut ends in a space
      std::string(58, 'a') + ". .bc",  // dots and spaces left by the cut
      ". .Gala. .",
      "  Gala: salle B  ",
      std::string(80, 'x'),
      std::string(59, 'e') + "éé",
      "a.b.c",
      "Été\u00a0 2026",
  };
  State s;
  for (const auto& name : cases) expect_listed_name_loads_and_deletes(s, name);
  // A file put there by hand under a name no save could give is not listed.
  write_file(s.templates() / " Gala .brivane", json::dump_pretty(kShow));
  // Listing "Gala." would offer a name that cleans to something else, so load and delete would
  // look for another file.
  write_file(s.templates() / "Gala..brivane", json::dump_pretty(kShow));
  EXPECT_EQ(s.names(), std::vector<std::string>{});
}

TEST(Templates, CleaningAnyNameTwiceChangesNothing) {
  // Names built from the pieces that the rule treats apart.
  const std::string pieces[] = {"a", "Z", ".", "..", " ", "\t", "\xC2\xA0", "\n", ":", "/", "\\", "*",
                                "é", "日", "\x01", "\xC2\x85", "-", "_", "\xE2\x80\x83"};
  // The fixed seed, with plain remainders instead of a library distribution, gives the same names
  // on every run, so a failure can be repeated.
  std::mt19937 random(20261226);
  State s;
  for (int i = 0; i < 4000; ++i) {
    std::string name;
    const int n = static_cast<int>(random() % 80);
    for (int k = 0; k < n; ++k) name += pieces[random() % std::size(pieces)];
    const std::string once = sanitize_file_name(name);
    ASSERT_EQ(sanitize_file_name(once), once) << "name: " << name;
    // Every 40th name, at most 100 of the 4000, also makes the slower trip through the disk. Names
    // that clean to nothing are skipped because a save refuses them.
    if (i % 40 == 0 && !once.empty()) expect_listed_name_loads_and_deletes(s, name);
  }
}

TEST(Plans, RoundTripAndFailures) {
  TempDir dir;
  std::optional<fs::path> path = dir / "plans.json";
  EXPECT_EQ(get_plans(path).body, "[]");
  EXPECT_EQ(set_plans(path, Json::array()).body, "null");
  EXPECT_EQ(read_file(*path), "[]");
  // Plans may be any JSON value, not just an array. The last one stored is null, which must read
  // back as "null" and not as the "[]" of a missing file.
  for (const char* v : {R"({"b":[1,{"d":1,"c":2}],"a":"é"})", R"("text")", "12.5", "null"}) {
    ASSERT_EQ(set_plans(path, J(v)).body, "null");
    EXPECT_EQ(get_plans(path).body, json::dump_compact(J(v))) << v;
  }
  EXPECT_EQ(get_plans(path).body, "null");
  set_plans(path, J(R"({"b":1,"a":2})"));
  // The file is indented with sorted keys, whereas get_plans answers in compact form.
  EXPECT_EQ(read_file(*path), "{\n  \"a\": 2,\n  \"b\": 1\n}");

  write_file(*path, "[1,");
  EXPECT_EQ(get_plans(path).body, "[]");
  // A lone E9 byte is not valid UTF-8, so this file counts as unreadable just like the truncated
  // one above.
  write_file(*path, "[\"caf\xE9\"]");
  EXPECT_EQ(get_plans(path).body, "[]");
  set_plans(path, J("[1]"));
  EXPECT_EQ(get_plans(path).body, "[1]");

  // Declared outside the block so that the file size limit, which covers the whole process, is
  // lifted before the result is checked.
  Outcome r;
  {
    testing::ScopedDiskFull full;
    r = set_plans(path, J("[2]"));
  }
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "File too large");  // the system's text alone
  // The failed save must leave the earlier plans whole.
  EXPECT_EQ(get_plans(path).body, "[1]");

  // Without a path there is nowhere to save, and the call still answers as a success.
  EXPECT_EQ(set_plans(std::nullopt, J("[3]")).body, "null");
}

// A plans.json that cannot be read is moved aside before a save writes over
// it, under a dated name never taken twice; a readable one is simply replaced.
TEST(Plans, UnreadableFileKeptAsideBeforeSave) {
  TempDir dir;
  fs::path path = dir / "plans.json";
  // Gives the contents of the kept copies, not their names, which carry a changing date.
  auto asides = [&] {
    std::vector<std::string> out;
    for (const auto& name : testing::folder_names(dir.path()))
      if (name.starts_with("plans.damaged-")) out.push_back(read_file(dir / name));
    return out;
  };
  write_file(path, "[{\"name\":\"Salle\",");
  EXPECT_EQ(get_plans(path).body, "[]");
  ASSERT_EQ(set_plans(path, J("[1]")).body, "null");
  EXPECT_EQ(asides(), std::vector<std::string>{"[{\"name\":\"Salle\","});
  EXPECT_EQ(get_plans(path).body, "[1]");

  ASSERT_EQ(set_plans(path, J("[2]")).body, "null");
  // The file held a readable [1] this time, so the save added no second copy.
  EXPECT_EQ(asides().size(), 1u);

  // Within the same second: a second name, the first copy untouched.
  write_file(path, "[\"caf\xE9\"]");
  ASSERT_EQ(set_plans(path, J("[3]")).body, "null");
  auto kept = asides();
  // Sorted by content, so the check doesn't depend on how the second name is formed: the quote
  // sorts before the brace.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"[\"caf\xE9\"]", "[{\"name\":\"Salle\","}));
  EXPECT_EQ(get_plans(path).body, "[3]");
  EXPECT_EQ(get_plans(std::nullopt).body, "[]");
}

}  // namespace
}  // namespace brivane
