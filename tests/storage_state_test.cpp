// The show-state files: the JSON writer and reader, the show rules, the name
// rules, set_show's file half and the start-up loading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "base/after_reply.hpp"
#include "base/atomic_file.hpp"
#include "storage/show_sync.hpp"
#include "storage/json_file.hpp"
#include "storage/show_state.hpp"
#include "storage_test_util.hpp"
#include "support/other_user.hpp"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::ScopedEnv;
using testing::read_file;
using testing::write_file;
using testing::TempDir;

using testing::J;

// The expected text pins the format byte for byte: two-space indents, empty containers on one
// line, 1.0 still a decimal, 1e20 still an exponent, no newline at the end. The target's folders
// deep/er do not exist beforehand, so the writer has to create them.
TEST(WriteJsonFile, WritesTheExactPrettyTextWithSortedKeys) {
  TempDir dir;
  Json v = J(R"({"b":1,"a":[1.0,-2,"é\n\u0001",{},[],null,true],"c":{"z":0.25,"y":1e20}})");
  fs::path target = dir / "deep/er/show.json";
  ASSERT_EQ(write_json_file(target, v), std::nullopt);
  EXPECT_EQ(read_file(target),
            "{\n"
            "  \"a\": [\n"
            "    1.0,\n"
            "    -2,\n"
            "    \"é\\n\\u0001\",\n"
            "    {},\n"
            "    [],\n"
            "    null,\n"
            "    true\n"
            "  ],\n"
            "  \"b\": 1,\n"
            "  \"c\": {\n"
            "    \"y\": 1e20,\n"
            "    \"z\": 0.25\n"
            "  }\n"
            "}");
  EXPECT_FALSE(fs::exists(dir / "deep/er/show.tmp"));
}

// Goes through three points of failure in turn: writing the bytes, renaming over the target and
// creating the folder. The first puts the target's path in the message; the other two return a
// text without that prefix.
TEST(WriteJsonFile, FailuresKeepTheOldTargetAndSayWhy) {
  TempDir dir;
  fs::path target = dir / "Gala.brivane";
  write_file(target, "old");

  // The disk is full: the write fails, the target stays, no temporary file is left.
  {
    // The simulated full disk lasts until the end of this block, so the checks after it run with
    // writes working again.
    testing::ScopedDiskFull full;
    auto err = write_json_file(target, J("[1]"));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->rfind("Écriture impossible (" + target.string() + ") : ", 0), 0u) << *err;
  }
  EXPECT_EQ(read_file(target), "old");
  // Listing the whole folder catches a leftover temporary whatever its name is.
  EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"Gala.brivane"});
  std::optional<std::string> err;

  // The rename cannot replace a folder that holds something: the system's text alone.
  fs::path folder_target = dir / "busy.json";
  // A rename cannot put a file in place of a directory, so this write gets as far as its last step
  // before failing and must then clean up after itself.
  write_file(folder_target / "inside", "x");
  err = write_json_file(folder_target, J("[1]"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->find("Écriture impossible"), std::string::npos);
  EXPECT_FALSE(err->empty());
  EXPECT_EQ(read_file(folder_target / "inside"), "x");
  EXPECT_EQ(testing::folder_names(dir.path()), (std::vector<std::string>{"Gala.brivane", "busy.json"}));

  // The folder cannot be created under a file.
  err = write_json_file(target / "sub" / "x.json", J("[1]"));
  // "Gala.brivane" is a regular file, so no folder can be made beneath it; the attempt must leave
  // its content alone.
  ASSERT_TRUE(err);
  EXPECT_EQ(err->find("Écriture impossible"), std::string::npos);
  EXPECT_EQ(read_file(target), "old");
}

// The temporary file is fresh and the writer's own: a neighbour that looks
// like one is never touched, and a link is never written through.
TEST(WriteJsonFile, NeverTouchesANeighbourOrWritesThroughALink) {
  TempDir dir;
  TempDir elsewhere;
  write_file(dir / "Gala.tmp", "the user's notes");
  write_file(dir / "show.tmp", "another program's file");
  write_file(elsewhere / "secret", "outside");
  fs::create_symlink(elsewhere / "secret", dir / "Concert.tmp");

  // Swapping each target's extension for .tmp would hit an existing neighbour: Gala.tmp, the link
  // Concert.tmp, then show.tmp twice. All four writes must succeed without using those names.
  ASSERT_EQ(write_json_file(dir / "Gala.brivane", J("[1]")), std::nullopt);
  ASSERT_EQ(write_json_file(dir / "Concert", J("[2]")), std::nullopt);
  ASSERT_EQ(write_json_file(dir / "show.json", J("[3]")), std::nullopt);
  ASSERT_EQ(write_json_file(dir / "show.brivane", J("[4]")), std::nullopt);

  EXPECT_EQ(read_file(dir / "Gala.tmp"), "the user's notes");
  EXPECT_EQ(read_file(dir / "show.tmp"), "another program's file");
  EXPECT_EQ(read_file(elsewhere / "secret"), "outside");
  EXPECT_TRUE(fs::is_symlink(dir / "Concert.tmp"));
  EXPECT_EQ(read_file(dir / "Concert"), "[\n  2\n]");
  EXPECT_EQ(read_file(dir / "show.json"), "[\n  3\n]");
  EXPECT_EQ(read_file(dir / "show.brivane"), "[\n  4\n]");
  EXPECT_EQ(testing::folder_names(dir.path()),
            (std::vector<std::string>{"Concert", "Concert.tmp", "Gala.brivane", "Gala.tmp", "show.brivane",
                                      "show.json", "show.tmp"}));

  // A target that is itself a link is replaced by the file, its target untouched.
  fs::create_symlink(elsewhere / "secret", dir / "Linked.json");
  // The rename replaces the directory entry, that is the link itself. Opening the target for
  // writing would instead follow the link and overwrite "secret".
  ASSERT_EQ(write_json_file(dir / "Linked.json", J("[5]")), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(dir / "Linked.json"));
  EXPECT_EQ(read_file(elsewhere / "secret"), "outside");
}

TEST(WriteJsonFile, EachWriteHasItsOwnTemporaryFile) {
  TempDir dir;
  fs::path a, b;
  // The descriptor is the return value, negative on failure, and the path comes back through the
  // second argument. The caller owns the descriptor and closes it.
  int fa = create_temporary_sibling(dir / "show.json", a);
  int fb = create_temporary_sibling(dir / "show.json", b);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  ::close(fa);
  ::close(fb);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir.path());
  // The name is a dot, the full target name, a dot, a random part and ".tmp". Start-up recognises
  // leftovers by this form, so changing it here means changing the cleanup too.
  EXPECT_EQ(a.filename().string().rfind(".show.json.", 0), 0u) << a;
  EXPECT_EQ(a.extension(), ".tmp");

  // The longest name a folder takes still leaves room for the temporary name.
  const std::string longest(255 - 8, 'x');
  // 247 letters plus the 8 of ".brivane" make 255 bytes. Two dots, ten random characters and
  // ".tmp" would bring the temporary name to 271, so the target's part has to be cut for the write
  // to succeed.
  ASSERT_EQ(write_json_file(dir / (longest + ".brivane"), J("{}")), std::nullopt);
  EXPECT_EQ(read_file(dir / (longest + ".brivane")), "{}");
  EXPECT_LE(temporary_name_for(longest + ".brivane", "0123456789").size(), 255u);
}

// One message covers bytes that could not be obtained or are not UTF-8, the other covers valid
// text that is not exactly one JSON value. A byte-order mark, an empty file and a second value all
// belong to the latter.
TEST(ReadJsonFile, GivesTheTwoMessages) {
  TempDir dir;
  struct Case {
    const char* name;
    // A std::string rather than a C string because one case has a zero byte inside: its explicit
    // length of 10 keeps the seven bytes after the NUL, which a reader stopping at the zero would
    // miss.
    std::string bytes;
    bool readable;  // false: "Lecture impossible", true: parse stage
  } cases[] = {
      {"bom.json", "\xEF\xBB\xBF{}", true},
      {"empty.json", "", true},
      {"trailing.json", "{} x", true},
      {"two.json", "[1] [2]", true},
      {"zero.json", std::string("{}\0{\"x\":1}", 10), true},
      {"latin1.json", "{\"n\":\"caf\xE9\"}", false},
  };
  for (const auto& c : cases) {
    fs::path p = dir / c.name;
    write_file(p, c.bytes);
    std::string error;
    EXPECT_FALSE(read_json_file(p, error)) << c.name;
    // The Latin-1 case lands on the reading side: the encoding is checked before parsing. That
    // message ends with a variable reason, so its start alone is compared.
    if (c.readable)
      EXPECT_EQ(error, p.string() + " n'est pas un show lisible.") << c.name;
    else
      EXPECT_EQ(error.rfind("Lecture impossible (" + p.string() + ") : ", 0), 0u) << error;
  }
  std::string error;
  // White space around the single value is accepted, unlike the other trailing text above.
  write_file(dir / "ok.json", " \t\r\n{\"a\": [1]} \n");
  auto v = read_json_file(dir / "ok.json", error);
  ASSERT_TRUE(v);
  EXPECT_EQ(json::dump_compact(*v), R"({"a":[1]})");
  // A missing file and a folder are both reported as failed reads, not as unreadable shows.
  EXPECT_FALSE(read_json_file(dir / "missing.json", error));
  EXPECT_EQ(error.rfind("Lecture impossible (", 0), 0u);
  EXPECT_FALSE(read_json_file(dir.path(), error));
  EXPECT_EQ(error.rfind("Lecture impossible (", 0), 0u);
}

TEST(ReadJsonFile, RefusesAPipeWithoutWaitingForAWriter) {
  TempDir dir;
  fs::path fifo = dir / "show.json";
  // Nobody opens the other end of this pipe, so a plain blocking open for reading would hang the
  // whole test run instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(read_json_file(fifo, error));  // would block forever if it opened for a blocking read
  EXPECT_EQ(error.rfind("Lecture impossible (" + fifo.string() + ") : ", 0), 0u) << error;
}

TEST(ShowRules, ContentAndDirtyFlag) {
  // Content means a non-empty array under "fixtures" or "scenes". An object or a string under
  // those keys does not count, nor does a document that is not an object.
  EXPECT_TRUE(show_has_content(J(R"({"fixtures":[],"scenes":[{}]})")));
  EXPECT_TRUE(show_has_content(J(R"({"fixtures":[1]})")));
  EXPECT_FALSE(show_has_content(J(R"({"fixtures":{}})")));
  EXPECT_FALSE(show_has_content(J(R"({"fixtures":[],"scenes":"x"})")));
  EXPECT_FALSE(show_has_content(J("[]")));
  EXPECT_FALSE(show_has_content(J("null")));

  Json empty = J(R"({"version":1,"fixtures":[]})");
  Json full = J(R"({"version":1,"fixtures":[{"id":1}]})");
  Json one = J(R"({"n":1})"), one_float = J(R"({"n":1.0})");
  // The first argument is the saved copy, the second the show in hand. Without a saved copy the
  // flag follows whether the show has content; without a show it is false; with both, any
  // difference sets it.
  EXPECT_FALSE(dirty_rule(nullptr, &empty));
  EXPECT_TRUE(dirty_rule(nullptr, &full));
  EXPECT_FALSE(dirty_rule(&full, nullptr));
  EXPECT_FALSE(dirty_rule(&one, &one));
  EXPECT_TRUE(dirty_rule(&one_float, &one));  // 1.0 saved, 1 now: a different number
  EXPECT_TRUE(dirty_rule(&one, &one_float));
}

// The stem drops the last extension alone, so "a.json.brivane" gives "a.json". A leading dot does
// not start an extension, a trailing slash is ignored, and the root or ".." has no stem at all.
TEST(NameRules, FileStemAndExtension) {
  struct {
    const char* path;
    const char* stem;
  } stems[] = {{"/s/Gala.brivane", "Gala"}, {"a.json.brivane", "a.json"}, {".brivane", ".brivane"},
               {"Gala", "Gala"},           {"/s/Gala.", "Gala"},          {"/", ""},
               {"/s/..", ""},              {"/s/Gala.brivane/", "Gala"},  {"...", ".."}};
  for (const auto& c : stems) EXPECT_EQ(file_stem(c.path), c.stem) << c.path;

  // An empty extension and no extension are different results: "Gala." has a dot with nothing
  // after it and gives "", while "Gala" and ".brivane" give nullopt.
  EXPECT_EQ(file_extension("Gala.brivane"), "brivane");
  EXPECT_EQ(file_extension("Gala."), "");
  EXPECT_EQ(file_extension(".brivane"), std::nullopt);
  EXPECT_EQ(file_extension(".."), std::nullopt);
  EXPECT_EQ(file_extension("Gala"), std::nullopt);
}

TEST(NameRules, SanitizeFileName) {
  // These feed the length cases: 70 letters are cut to 60, and 59 letters followed by a space put
  // that space exactly at the cut, where it must then be trimmed.
  std::string seventy(70, 'a');
  std::string fifty_nine(59, 'b');
  struct {
    // Forbidden characters, controls and separators turn into spaces, runs of spaces shrink to
    // one, and dots and spaces are stripped from both ends. The result can be empty, so callers
    // need a fallback name.
    std::string in, out;
  } cases[] = {
      {"Gala: salle B/2", "Gala salle B 2"},
      {"..Gala..", "Gala"},
      {"...", ""},
      {". . .", ""},
      {". .a. .", "a"},
      {"a\tb\nc", "a b c"},
      {"  Été \xC2\xA0 2026  ", "Été 2026"},  // no-break space is white space
      {"a\x01" "b\xC2\x85" "c", "a b c"},      // C0 and C1 controls
      {"<>|?*\"\\", ""},
      {"Гала 日本", "Гала 日本"},
      {seventy, std::string(60, 'a')},
      {fifty_nine + " cdef", fifty_nine},  // the cut leaves no space at the end
      {std::string(59, 'a') + ".b", std::string(59, 'a')},  // nor a dot
      {std::string(58, 'a') + ". .b", std::string(58, 'a')},
      {std::string(59, 'e') + "éé", std::string(59, 'e') + "é"},  // code points, not bytes
      {"../../etc/passwd", "etc passwd"},  // no separator survives
      {"..", ""},
  };
  // Trimming has to happen again after the cut. For 58 letters followed by ". .b", the first 60
  // characters end in a dot and a space, and both must go, leaving 58.
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

// ---- set_show, file half ----

struct ShowFixture {
  TempDir dir;
  SharedEngine engine;
  WorkingShow show;
  ShowFilesState files;
  // Optional because the program can run without a show file; resetting it makes apply_show keep
  // the document in memory alone.
  std::optional<fs::path> show_path;

  ShowFixture() {
    // Both paths point into this fixture's temporary folder, so a test can list that folder to see
    // everything a call wrote. No file exists yet.
    show_path = dir / "show.json";
    files.files.dir = dir.path();
  }
  // Runs the whole call with defaults for what these tests do not vary. The patch is taken by
  // value and moved on, so the engine gets its own list.
  Outcome set(const Json& doc, std::vector<FixtureOut> patch = {}) {
    return apply_show(engine, show_path, show, files, doc, std::move(patch), {}, AimSetup{});
  }
  std::vector<fs::path> avant_vide() const {
    std::vector<fs::path> out;
    // Collects the copies made when an empty show replaces one with content. They are found by
    // prefix because the rest of the name depends on the clock. The order is whatever the
    // directory gives.
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("show.avant-vide-", 0) == 0) out.push_back(e.path());
    return out;
  }
};

TEST(ApplyShow, KeepsAndWritesTheDocumentAndSetsTheDirtyFlag) {
  ShowFixture f;
  // Before the first call the kept document is JSON null, which is also what a successful call
  // returns as its body.
  EXPECT_EQ(get_show(f.show).body, "null");
  FixtureOut fx;
  fx.id = 1;
  fx.universe = 1;
  // 512 is the last address of a DMX universe, so this is the upper edge of what the patch check
  // accepts.
  fx.address = 512;
  Json doc = J(R"({"version":1,"fixtures":[{"id":1}],"name":"Gala"})");
  auto r = f.set(doc, {fx});
  ASSERT_EQ(r.ok, true) << r.body;
  EXPECT_EQ(r.body, "null");
  // The file gets the indented form while get_show returns the compact one; both come from the
  // same document.
  EXPECT_EQ(read_file(*f.show_path), json::dump_pretty(doc));
  EXPECT_EQ(get_show(f.show).body, json::dump_compact(doc));
  EXPECT_TRUE(f.files.files.dirty);
  ASSERT_EQ(f.engine.engine.fixtures.size(), 1u);

  // A saved copy holding 1.0 where the page now sends 1 is a change.
  f.files.files.saved = J(R"({"n":1.0})");
  // Changing the saved copy does not update the flag by itself. The flag is worked out again in
  // each call to set, hence the call after each assignment.
  f.set(J(R"({"n":1})"));
  EXPECT_TRUE(f.files.files.dirty);
  f.files.files.saved = J(R"({"n":1})");
  f.set(J(R"({"n":1})"));
  EXPECT_FALSE(f.files.files.dirty);

  // A number is a document too; it has no content.
  f.set(J("5"));
  EXPECT_EQ(read_file(*f.show_path), "5");
  EXPECT_EQ(get_show(f.show).body, "5");
}

TEST(ApplyShow, ABadPatchChangesNothing) {
  ShowFixture f;
  Json doc = J(R"({"fixtures":[1]})");
  ASSERT_EQ(f.set(doc).ok, true);
  // The valid fixture stands first so that a check made while applying would already have changed
  // the engine. The two bad ones show that the message names the first offender, 7, and not 8.
  FixtureOut ok, bad1, bad2;
  ok.id = 1;
  bad1.id = 7;
  bad1.universe = 65;
  bad1.address = 1;
  bad2.id = 8;
  bad2.universe = 0;
  bad2.address = 1;
  auto r = f.set(J(R"({"fixtures":[2]})"), {ok, bad1, bad2});
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Adresse impossible pour l'appareil 7 : univers 65, adresse 1");
  // The refusal comes before any effect: file, kept document and engine are as the first call left
  // them. The engine is empty because that call sent no patch.
  EXPECT_EQ(read_file(*f.show_path), json::dump_pretty(doc));
  EXPECT_EQ(get_show(f.show).body, json::dump_compact(doc));
  EXPECT_TRUE(f.engine.engine.fixtures.empty());
}

TEST(ApplyShow, AnEmptyShowReplacingOneWithContentLeavesOneCopy) {
  ShowFixture f;
  Json full = J(R"({"fixtures":[{"id":1}],"scenes":[]})");
  f.set(full);
  // The exact text on disk, to compare with the copy later.
  std::string before = read_file(*f.show_path);

  // Scenes alone are content: no copy.
  f.set(J(R"({"fixtures":[],"scenes":[{"id":1}]})"));
  EXPECT_TRUE(f.avant_vide().empty());

  // The full show has to be in place again, since what matters is the show being replaced: going
  // from scenes to nothing would be a different case.
  f.set(full);
  f.set(J(R"({"fixtures":[],"scenes":[]})"));
  auto copies = f.avant_vide();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies[0]), before);
  std::string name = copies[0].filename().string();
  // "show.avant-vide-" is 16 characters and ".json" is 5, so what lies between is the time in
  // seconds since the epoch.
  std::string secs = name.substr(16, name.size() - 16 - 5);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // A few seconds of slack, because the clock is read here after the copy was named.
  EXPECT_LE(std::llabs(std::stoll(secs) - now), 5);
  EXPECT_EQ(read_file(*f.show_path), "{\n  \"fixtures\": [],\n  \"scenes\": []\n}");

  // A second empty show: the kept one has no content any more.
  f.set(J(R"({"fixtures":[],"scenes":[]})"));
  // The count stays at one: the show replaced this time was itself empty, so there was nothing to
  // preserve.
  EXPECT_EQ(f.avant_vide().size(), 1u);
}

TEST(ApplyShow, NoShowPathWritesNothing) {
  ShowFixture f;
  // As when no data folder is known. The call must still succeed, keep the document and set the
  // flag.
  f.show_path.reset();
  auto r = f.set(J(R"({"fixtures":[1]})"));
  EXPECT_EQ(r.body, "null");
  EXPECT_TRUE(f.files.files.dirty);
  EXPECT_EQ(get_show(f.show).body, R"({"fixtures":[1]})");
  // Checks for copies and temporaries too, not just for show.json.
  EXPECT_TRUE(fs::is_empty(f.dir.path()));
}

// The two halves of the call part ways here. Live output follows the new patch, while the kept
// document and the dirty flag stay with what is on disk, so a later get_show does not return a
// show that was not stored.
TEST(ApplyShow, AFailedWriteKeepsTheOldDocumentButTheEngineTakesTheShow) {
  ShowFixture f;
  f.set(J(R"({"v":1})"));
  FixtureOut fx;
  fx.id = 3;
  Outcome r;
  {
    testing::ScopedDiskFull full;  // the show cannot be written
    // Assigned rather than declared here so that the result outlives the block that simulates the
    // full disk.
    r = f.set(J(R"({"fixtures":[1]})"), {fx});
  }
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body.rfind("Écriture impossible (" + f.show_path->string() + ") : ", 0), 0u) << r.body;
  EXPECT_EQ(get_show(f.show).body, R"({"v":1})");
  // {"v":1} has neither fixtures nor scenes, so the flag was false before. The refused document
  // has a fixture and would have set it; false shows that the flag was not recomputed.
  EXPECT_FALSE(f.files.files.dirty);
  ASSERT_EQ(f.engine.engine.fixtures.size(), 1u);
  EXPECT_EQ(f.engine.engine.fixtures[0].id, 3u);
}

// A show.json that start-up could neither read nor move aside is never
// written over: the call says why, as a failed write does.
TEST(ApplyShow, AShowFileKeptFromWritesIsNotReplaced) {
  ShowFixture f;
  write_file(*f.show_path, "{\"fixtures\":[{\"id\":1}");
  // Stands in for what start-up sets when moving the file fails. While this text is present,
  // apply_show returns it instead of writing.
  f.show.write_refused = show_write_refused_text(*f.show_path, "Permission denied");
  FixtureOut fx;
  fx.id = 3;
  auto r = f.set(J(R"({"version":1,"fixtures":[]})"), {fx});
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Le show de travail " + f.show_path->string() +
                        " est illisible et n'a pas pu être mis de côté (Permission denied) : il n'est pas remplacé.");
  EXPECT_EQ(read_file(*f.show_path), "{\"fixtures\":[{\"id\":1}");
  // No temporary and no copy either: the damaged file is alone in the folder, exactly as it was
  // found.
  EXPECT_EQ(testing::folder_names(f.dir.path()), std::vector<std::string>{"show.json"});
  EXPECT_EQ(get_show(f.show).body, "null");
}

// The replaced show waits for the reply; the new one is in place before it.
TEST(ApplyShow, TheReplacedShowIsFreedAfterTheReply) {
  ShowFixture f;
  // The waiting list is shared by the whole process, so it is emptied first; otherwise entries
  // from earlier tests would be counted below.
  free_replaced();
  FixtureOut a, b;
  a.id = 1;
  b.id = 2;
  ASSERT_EQ(f.set(J(R"({"fixtures":[{"id":1}]})"), {a}).body, "null");
  ASSERT_EQ(f.set(J(R"({"fixtures":[{"id":2}]})"), {b}).body, "null");
  // Both calls left something behind and nothing has been released yet, although the second show
  // already answers get_show and drives the engine.
  EXPECT_EQ(replaced_waiting(), 2u);
  EXPECT_EQ(get_show(f.show).body, R"({"fixtures":[{"id":2}]})");
  ASSERT_EQ(f.engine.engine.fixtures.size(), 1u);
  EXPECT_EQ(f.engine.engine.fixtures[0].id, 2u);
  free_replaced();
  EXPECT_EQ(replaced_waiting(), 0u);
  // Read again after the release: the live document and fixtures must share nothing with what was
  // freed.
  EXPECT_EQ(get_show(f.show).body, R"({"fixtures":[{"id":2}]})");
  EXPECT_EQ(f.engine.engine.fixtures[0].id, 2u);
}

// ---- start-up ----

std::optional<fs::path> dir_of(const TempDir& d) { return d.path(); }

TEST(StartUp, AShowWithContentIsCopiedAndIsDirtyWithoutACurrentFile) {
  TempDir dir;
  write_file(dir / "show.json", "{\"fixtures\": [ {\"id\": 1} ]}");
  // The access time is left as it is, and the modification time gets a fraction of a second so
  // that the check below can tell whether milliseconds survive the copy.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "show.json").c_str(), times, 0), 0);
  auto s = load_show_state(dir_of(dir));
  EXPECT_EQ(s.show_path, dir / "show.json");
  EXPECT_EQ(s.plans_path, dir / "plans.json");
  ASSERT_TRUE(s.show);
  // The odd spacing is still there, so the copy holds the original bytes and not a rewritten form
  // of the parsed document.
  EXPECT_EQ(read_file(dir / "show.prev.json"), "{\"fixtures\": [ {\"id\": 1} ]}");
  // 1700000000 s and 123456789 ns give 1700000000123 ms; the rest of the nanoseconds is dropped.
  EXPECT_EQ(file_mtime_millis(dir / "show.prev.json"), 1700000000123u);
  EXPECT_EQ(s.files.dir, dir.path());
  // No file is current, so there is no saved copy to compare with, and the fixture alone makes the
  // state dirty.
  EXPECT_EQ(json::dump_compact(file_status_json(s.files)),
            R"({"path":null,"fileName":null,"dirty":true,"savedAt":null})");
}

TEST(StartUp, LeftoverTemporaryFilesOfCutWritesGoAndNothingElse) {
  // Each near miss breaks one part of the temporary form: length or alphabet of the random part,
  // the leading dot, the target name, the suffix or the folder. Loosening the match would delete a
  // file of the user's and fail here.
  TempDir dir;
  // What a write killed before its rename leaves, in each folder the program writes.
  const std::vector<fs::path> leftovers = {
      dir / temporary_name_for("show.json", "a1B2c3D4e5"),
      dir / ".artnet.json.ZZZZZZZZZZ.tmp",
      dir / "autosaves" / temporary_name_for("2026-01-01-avant-ouverture.brivane", "0123456789"),
      dir / "templates" / temporary_name_for(std::string(250, 'g') + ".brivane", "abcdefghij"),
  };
  // Near misses and everything of the user's: kept as they are.
  const std::vector<fs::path> kept = {
      dir / ".show.json.a1B2c3D4e.tmp",     // nine characters
      dir / ".show.json.a1B2c3D4e5f.tmp",   // eleven
      dir / ".show.json.a1B2-3D4e5.tmp",    // not a letter or digit
      dir / ".show.json.a1B2c3D4e5.TMP",
      dir / ".show.json.a1B2c3D4e5.tmp.1",
      dir / "show.json.a1B2c3D4e5.tmp",     // no leading dot
      dir / "..a1B2c3D4e5.tmp",             // no target name
      dir / ".show.jsona1B2c3D4e5.tmp",     // no dot before the suffix
      dir / "show.tmp",
      dir / "show.json",
      dir / "Shows" / ".Gala.brivane.a1B2c3D4e5.tmp",  // not a folder of the program's
  };
  for (const auto& p : leftovers) write_file(p, "x");
  for (const auto& p : kept) write_file(p, "{}");
  // The name fits exactly, but this is a directory, and the next entry is a link. Cleanup is
  // limited to regular files, so both must survive.
  fs::create_directory(dir / ".plans.json.a1B2c3D4e5.tmp");  // a folder of that name
  fs::create_symlink(dir / "show.json", dir / ".files.json.a1B2c3D4e5.tmp");

  load_show_state(dir_of(dir));
  for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_EQ(read_file(p), "{}") << p;
  EXPECT_TRUE(fs::is_directory(dir / ".plans.json.a1B2c3D4e5.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".files.json.a1B2c3D4e5.tmp"));
  // This is also where the link points, so deleting through it would show up here.
  EXPECT_EQ(read_file(dir / "show.json"), "{}");
}

// The names of a folder that start with `prefix`.
std::vector<std::string> names_with(const fs::path& folder, const std::string& prefix) {
  // folder_names supplies the order; the filter keeps it.
  std::vector<std::string> out;
  for (const auto& n : testing::folder_names(folder))
    if (n.starts_with(prefix)) out.push_back(n);
  return out;
}

// A show.json that cannot be read or parsed would be replaced by the page's
// empty show on its first sync: start-up moves it aside first, and it never
// reaches show.prev.json.
TEST(StartUp, AnUnreadableShowIsMovedAsideBeforeAnythingWrites) {
  const std::string good = R"({"version":1,"fixtures":[{"id":1},{"id":2}],"scenes":[]})";
  // Each case fails the reader in a different way, at the encoding check or in the parser, and all
  // must end in the same move.
  const std::string cases[] = {
      good.substr(0, good.size() / 2),                          // cut in half
      R"({"version":1,"name":"Caf)" "\xE9" R"(","fixtures":[]})",  // one byte that is not UTF-8
      "\xEF\xBB\xBF" + good,                                     // a byte-order mark
      good + " {}",                                              // text after the value
      "",                                                        // nothing at all
  };
  for (const auto& bytes : cases) {
    TempDir dir;
    write_file(dir / "show.json", bytes);
    // A good earlier copy, which must not be replaced by the damaged bytes: it may be the last
    // readable version of the show.
    write_file(dir / "show.prev.json", good);
    // Taken before loading, as the lower bound for the time in the file name.
    const std::time_t before = std::time(nullptr);
    auto s = load_show_state(dir_of(dir));
    EXPECT_FALSE(s.show) << bytes;
    // The move worked, so show.json is free again and later writes are allowed. The refusal text
    // is set when the move fails.
    EXPECT_FALSE(s.show_write_refused) << bytes;
    EXPECT_FALSE(fs::exists(dir / "show.json")) << bytes;
    EXPECT_EQ(read_file(dir / "show.prev.json"), good) << bytes;
    auto kept = names_with(dir.path(), "show.damaged-");
    ASSERT_EQ(kept.size(), 1u) << bytes;
    EXPECT_TRUE(std::regex_match(kept[0], std::regex(R"(show\.damaged-\d{8}-\d{6}\.json)"))) << kept[0];
    // The local time of the start, to the second.
    bool stamped_now = false;
    // Loading can cross into the next second, so every second from just before it until now is
    // formatted, and one of them must match the name.
    for (std::time_t t = before; t <= std::time(nullptr); ++t) {
      std::tm local{};
      ::localtime_r(&t, &local);
      char stamp[64];
      std::strftime(stamp, sizeof stamp, "show.damaged-%Y%m%d-%H%M%S.json", &local);
      stamped_now = stamped_now || kept[0] == stamp;
    }
    EXPECT_TRUE(stamped_now) << kept[0];
    // The file is moved with its bytes untouched, including those that are not valid UTF-8, so it
    // can still be repaired by hand.
    EXPECT_EQ(read_file(dir / kept[0]), bytes);
    ASSERT_EQ(s.damaged.size(), 1u);
    EXPECT_EQ(s.damaged[0].kind, "show");
    EXPECT_EQ(s.damaged[0].file, (dir / "show.json").string());
    EXPECT_EQ(s.damaged[0].kept_as, (dir / kept[0]).string());
    EXPECT_FALSE(s.damaged[0].error);
    // The same record as the page receives it: kept_as becomes "keptAs", and a missing error is
    // written as null rather than left out.
    EXPECT_EQ(json::dump_compact(json::write_value(s.damaged)),
              R"([{"kind":"show","file":")" + (dir / "show.json").string() + R"(","keptAs":")" +
                  (dir / kept[0]).string() + R"(","error":null}])");
  }
}

TEST(StartUp, ASoundMissingOrNonRegularShowIsLeftAlone) {
  // "sound" holds the text null, which parses and so is not damage. The folder and the dangling
  // link are not regular files and are left in place without being reported.
  for (const char* what : {"sound", "missing", "folder", "dangling link"}) {
    TempDir dir;
    const std::string w = what;
    if (w == "sound") write_file(dir / "show.json", "null");
    if (w == "folder") fs::create_directory(dir / "show.json");
    if (w == "dangling link") fs::create_symlink(dir / "nowhere", dir / "show.json");
    write_file(dir / "plans.json", "[]");
    auto s = load_show_state(dir_of(dir));
    EXPECT_TRUE(s.damaged.empty()) << what;
    EXPECT_FALSE(s.show_write_refused) << what;
    EXPECT_TRUE(names_with(dir.path(), "show.damaged-").empty()) << what;
    EXPECT_TRUE(names_with(dir.path(), "plans.damaged-").empty()) << what;
    EXPECT_EQ(read_file(dir / "plans.json"), "[]") << what;
  }
}

// Show and plans are judged separately: the broken plans go aside while the readable show beside
// them is loaded and keeps its bytes.
TEST(StartUp, UnreadablePlansAreMovedAsideToo) {
  TempDir dir;
  write_file(dir / "show.json", R"({"version":1,"fixtures":[]})");
  write_file(dir / "plans.json", R"([{"name":"Salle",)");
  auto s = load_show_state(dir_of(dir));
  ASSERT_TRUE(s.show);
  EXPECT_EQ(read_file(dir / "show.json"), R"({"version":1,"fixtures":[]})");
  EXPECT_FALSE(fs::exists(dir / "plans.json"));
  auto kept = names_with(dir.path(), "plans.damaged-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(std::regex_match(kept[0], std::regex(R"(plans\.damaged-\d{8}-\d{6}\.json)"))) << kept[0];
  EXPECT_EQ(read_file(dir / kept[0]), R"([{"name":"Salle",)");
  ASSERT_EQ(s.damaged.size(), 1u);
  EXPECT_EQ(s.damaged[0].kind, "plans");
  EXPECT_EQ(s.damaged[0].kept_as, (dir / kept[0]).string());
}

// A copy kept in the same second is never replaced: the next name is taken.
TEST(StartUp, ACopyAsideNeverReplacesAnother) {
  TempDir dir;
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. tm_isdst at -1 lets mktime work
  // out summer time itself, and the stamp 20261227-060509 then holds in whatever zone the test
  // runs.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 27;
  local.tm_hour = 6;
  local.tm_min = 5;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  write_file(dir / "show.damaged-20261227-060509.json", "premier");
  // Both moves use the same second as the existing file. The plain name is taken, so the first
  // becomes -2; then -2 is taken as well and the second becomes -3.
  for (const char* bytes : {"deuxième", "troisième"}) {
    write_file(dir / "show.json", bytes);
    auto moved = move_damaged_aside(dir / "show.json", when);
    ASSERT_TRUE(std::holds_alternative<fs::path>(moved));
  }
  EXPECT_EQ(read_file(dir / "show.damaged-20261227-060509.json"), "premier");
  EXPECT_EQ(read_file(dir / "show.damaged-20261227-060509-2.json"), "deuxième");
  EXPECT_EQ(read_file(dir / "show.damaged-20261227-060509-3.json"), "troisième");
  EXPECT_FALSE(fs::exists(dir / "show.json"));
  // show.json has been moved away by now. The result is a variant: the new path on success, or the
  // system's error text, which start-up puts in its report.
  auto missing = move_damaged_aside(dir / "show.json", when);
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
}

// As an ordinary user: a show.json of mode 000 cannot be read and is moved
// aside; in a folder that cannot be written it cannot be moved, so it stays
// and set_show is told to leave it.
TEST(StartUp, AShowThatCannotBeReadOrMovedAsAnOrdinaryUser) {
  TempDir home;
  const fs::path open_dir = home / "ouvert", shut_dir = home / "ferme";
  fs::create_directories(open_dir);
  fs::create_directories(shut_dir);
  write_file(open_dir / "show.json", R"({"version":1,"fixtures":[{"id":1}]})");
  ::chmod((open_dir / "show.json").c_str(), 0);
  write_file(shut_dir / "show.json", R"({"version":1,"fixtures":[{"id":1})");
  // Ownership is handed over before the modes are set on the folders, so that the other user meets
  // the permissions as an owner would. Root would pass through mode 000 and the test would prove
  // nothing.
  for (const fs::path& p : {home.path(), open_dir, open_dir / "show.json", shut_dir, shut_dir / "show.json"})
    brivane::test::hand_to_other_user(p);
  ::chmod(home.path().c_str(), 0755);
  ::chmod(shut_dir.c_str(), 0555);
  // Each check returns its own number, so a failure says which one broke; 0 means that all held.
  const auto code = brivane::test::run_as_other_user([&] {
    auto s = load_show_state(open_dir);
    // Moving a file needs write permission on its folder, not read permission on the file, so the
    // mode 000 show can still be put aside here.
    if (s.show || s.damaged.size() != 1 || !s.damaged[0].kept_as || s.show_write_refused) return 1;
    if (fs::exists(open_dir / "show.json")) return 2;
    auto t = load_show_state(shut_dir);
    // The folder has mode 0555, so the rename is refused: the damage is reported without a
    // kept_as, with the error, and writes to show.json are blocked.
    if (t.show || t.damaged.size() != 1 || t.damaged[0].kept_as) return 3;
    if (t.damaged[0].error != "Permission denied") return 4;
    if (t.show_write_refused != show_write_refused_text(shut_dir / "show.json", "Permission denied")) return 5;
    return 0;
  });
  // No value means that the checks could not be run as another user, which is a skip and not a
  // failure.
  if (!code) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*code, 0);
  auto kept = names_with(open_dir, "show.damaged-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(open_dir / kept[0]), R"({"version":1,"fixtures":[{"id":1}]})");
  EXPECT_EQ(read_file(shut_dir / "show.json"), R"({"version":1,"fixtures":[{"id":1})");
  EXPECT_TRUE(names_with(shut_dir, "show.damaged-").empty());
}

// A save cut short beside a show file outside the data folder left its
// temporary: start-up removes those of the current and recent shows, and
// nothing else there.
TEST(StartUp, LeftoverTemporariesBesideTheCurrentAndRecentShowsGo) {
  // One folder for the program's data and one for the user's, since what may be removed differs:
  // any matching temporary in the first, those of listed shows in the second.
  TempDir dir, user;
  const fs::path shows = user / "Shows", other = user / "Autres";
  // 258 characters, more than the 255 a name can have. Its temporary is still found because
  // cleanup shortens the name as the writer does, so both must use the same rule.
  const std::string long_name = std::string(250, 'L') + ".brivane";
  write_file(shows / "big.brivane", "{}");
  write_file(dir / "files.json", R"({"current":")" + (shows / "big.brivane").string() + R"("})");
  // "big.brivane" is both current and recent, "Vieux.brivane" is listed but does not exist, and
  // the third entry brings in a second folder.
  write_file(dir / "recent.json", R"([")" + (shows / "big.brivane").string() + R"(",")" +
                                      (shows / "Vieux.brivane").string() + R"(",")" +
                                      (other / long_name).string() + R"("])");
  const std::vector<fs::path> leftovers = {
      shows / temporary_name_for("big.brivane", "a1B2c3D4e5"),
      shows / temporary_name_for("big.brivane", "ZZZZZZZZZZ"),
      shows / temporary_name_for("Vieux.brivane", "0123456789"),  // the show itself is gone
      other / temporary_name_for(long_name, "abcdefghij"),         // the name cut as the writer cuts it
  };
  const std::vector<fs::path> kept = {
      shows / ".Autre.brivane.a1B2c3D4e5.tmp",  // not a show of the lists
      shows / ".big.brivane.a1B2c3D4e.tmp",     // nine characters
      shows / ".big.brivane.a1B2c3D4e5.tmp.1",
      shows / "big.brivane.a1B2c3D4e5.tmp",     // no leading dot
      shows / ".big.a1B2c3D4e5.tmp",
      shows / "Sous" / ".big.brivane.a1B2c3D4e5.tmp",  // not beside it
      shows / ".show.json.a1B2c3D4e5.tmp",      // the data folder's form, in a folder not ours
      other / ".Autre.brivane.a1B2c3D4e5.tmp",
  };
  for (const auto& p : leftovers) write_file(p, "x");
  for (const auto& p : kept) write_file(p, "{}");
  fs::create_directory(shows / ".big.brivane.dossier0000.tmp");
  write_file(user / "cible", "cible");
  fs::create_symlink(user / "cible", shows / ".big.brivane.lien000000.tmp");

  auto s = load_show_state(dir_of(dir));
  // Confirms that files.json was accepted, without which the checks on the current show's folder
  // would rest on the recent list alone.
  ASSERT_TRUE(s.files.current);
  // symlink_status looks at the entry itself, so a dangling link would still count as present
  // instead of passing for deleted.
  for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  for (const auto& p : kept) EXPECT_EQ(read_file(p), "{}") << p;
  EXPECT_TRUE(fs::is_directory(shows / ".big.brivane.dossier0000.tmp"));
  EXPECT_TRUE(fs::is_symlink(shows / ".big.brivane.lien000000.tmp"));
  // The link stays and so does the file behind it.
  EXPECT_EQ(read_file(user / "cible"), "cible");
  EXPECT_EQ(read_file(shows / "big.brivane"), "{}");
}

TEST(StartUp, AnEmptyOrBrokenShowMakesNoCopy) {
  struct {
    const char* text;
    // Whether the text parses. A show that loads may still be empty, and even null counts as
    // loaded, so has_value says nothing about content.
    bool loads;
  } cases[] = {{"[]", true}, {"{}", true}, {"null", true}, {"{\"fixtures\":[]}", true},
               {"{oops", false}, {"", false}};
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "show.json", c.text);
    // An older copy that must outlast every case: neither an empty show nor a broken one is worth
    // replacing it.
    write_file(dir / "show.prev.json", "older");
    auto s = load_show_state(dir_of(dir));
    EXPECT_EQ(read_file(dir / "show.prev.json"), "older") << c.text;
    EXPECT_FALSE(s.files.dirty) << c.text;
    EXPECT_EQ(s.show.has_value(), c.loads) << c.text;
  }
}

TEST(StartUp, RestoresTheCurrentFileNamedByFilesJson) {
  TempDir dir;
  fs::path gala = dir / "shows/Gala.brivane";
  write_file(gala, R"({"version":2,"fixtures":[1]})");  // only reading and parsing are required
  // One nanosecond short of the next second: rounding would give 1600000001000, whereas cutting to
  // milliseconds gives the expected 1600000000999.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 999999999}};
  ::utimensat(AT_FDCWD, gala.c_str(), times, 0);
  write_file(dir / "files.json", "{\n  \"current\": \"" + gala.string() + "\"\n}");
  write_file(dir / "show.json", R"({"version":2,"fixtures":[1]})");
  // The current file's content becomes the saved copy. It equals show.json here, so the state
  // starts out clean although the show has content.
  auto s = load_show_state(dir_of(dir));
  ASSERT_TRUE(s.files.current);
  EXPECT_EQ(*s.files.current, gala);
  EXPECT_EQ(s.files.saved_at, 1600000000999u);
  EXPECT_FALSE(s.files.dirty);
  EXPECT_EQ(json::dump_compact(file_status_json(s.files)),
            R"({"path":")" + gala.string() + R"(","fileName":"Gala","dirty":false,"savedAt":1600000000999})");

  // One more fixture than in Gala.brivane. Dirtiness is found by comparing documents at start-up,
  // not by remembering a flag between runs.
  write_file(dir / "show.json", R"({"version":2,"fixtures":[1,2]})");
  EXPECT_TRUE(load_show_state(dir_of(dir)).files.dirty);
}

TEST(StartUp, AnUnusableFilesJsonGivesNoCurrentFileAndIsNotRewritten) {
  for (std::string files : {R"({"current":"/nowhere/Gala.brivane"})", R"({"current":""})",
                            R"({"current":null})", R"({"current":5})", "[1]", "{"}) {
    TempDir dir;
    // The cases cover a path that does not exist, an empty path, a null, a number, a document of
    // the wrong shape and broken JSON. All three fields of the current file must stay unset
    // together.
    write_file(dir / "files.json", files);
    auto s = load_show_state(dir_of(dir));
    EXPECT_FALSE(s.files.current) << files;
    EXPECT_FALSE(s.files.saved) << files;
    EXPECT_FALSE(s.files.saved_at) << files;
    // The file keeps its text, so a show on a disk that is absent for now can be found again at a
    // later start.
    EXPECT_EQ(read_file(dir / "files.json"), files);
  }
}

TEST(StartUp, WithoutADataFolderUsesAPrivateFolder) {
  TempDir tmp;
  // Keeps every fallback inside this test's folder, so nothing is made in the real temporary
  // folder.
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  {
    // The runtime folder is the first choice when no data folder is given. Show and plans have no
    // path in that case, so they are not kept on disk.
    ScopedEnv rt("XDG_RUNTIME_DIR", tmp.path().c_str());
    auto s = load_show_state(std::nullopt);
    EXPECT_EQ(s.files.dir, tmp / "brivane-dmx");
    EXPECT_FALSE(s.show_path);
    EXPECT_FALSE(s.plans_path);
    EXPECT_FALSE(s.show);
  }
  ScopedEnv rt("XDG_RUNTIME_DIR", nullptr);
  // Without a runtime folder, the fallback in TMPDIR carries the user's number in its name, so two
  // users do not share it.
  fs::path own = tmp / ("brivane-dmx-" + std::to_string(::geteuid()));

  // Files of the private folder are read (files.json here).
  fs::create_directory(own);
  ::chmod(own.c_str(), 0700);
  // The data folder sits one level down, inside the private one whose access is checked.
  write_file(own / "brivane-dmx/Gala.brivane", "{}");
  write_file(own / "brivane-dmx/files.json", R"({"current":")" + (own / "brivane-dmx/Gala.brivane").string() + "\"}");
  auto s = load_show_state(std::nullopt);
  EXPECT_EQ(s.files.dir, own / "brivane-dmx");
  EXPECT_TRUE(s.files.current);
  fs::remove_all(own);

  // Made fresh with no access for anyone else.
  s = load_show_state(std::nullopt);
  EXPECT_EQ(s.files.dir, own / "brivane-dmx");
  struct stat st {};
  // lstat rather than stat, so that a link put in its place would not be followed.
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(own / "brivane-dmx"));  // the data folder itself waits for the first write
  fs::remove_all(own);

  // A folder someone else could have prepared is not used.
  fs::create_directory(tmp / "elsewhere");
  // Whatever is wrong with the expected folder, loading must still give a usable one: somewhere
  // else, with the usual last name, under an existing parent that group and others cannot enter.
  auto refused = [&](const char* why) {
    auto d = load_show_state(std::nullopt).files.dir;
    EXPECT_NE(d, own / "brivane-dmx") << why;
    EXPECT_EQ(d.filename(), "brivane-dmx") << why;
    EXPECT_TRUE(is_directory(d.parent_path())) << why;
    struct stat pst {};
    ::lstat(d.parent_path().c_str(), &pst);
    EXPECT_EQ(pst.st_mode & 077, 0u) << why;
  };
  // Each case puts something different at the same path, and the path is cleared between cases
  // where the kind of entry changes.
  fs::create_directory_symlink(tmp / "elsewhere", own);
  refused("link");
  fs::remove(own);
  fs::create_directory(own);
  ::chmod(own.c_str(), 0755);
  // The owner is right and the mode alone is wrong. It is put back to 0700 next so that the
  // following case differs in ownership alone.
  refused("group and other access");
  ::chmod(own.c_str(), 0700);
  // Giving a folder to another user takes privileges, so this test needs to run with them;
  // otherwise it stops here.
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  refused("another owner");
  fs::remove_all(own);
  write_file(own, "a file");
  refused("a file");
}

TEST(StartUp, DataFolderFromTheEnvironment) {
  {
    ScopedEnv x("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(app_data_folder("com.example.app"), fs::path("/data/home/com.example.app"));
  }
  // A relative XDG_DATA_HOME is ignored and the lookup goes on to HOME, as if it were unset.
  ScopedEnv x("XDG_DATA_HOME", "relative");
  ScopedEnv h("HOME", "/home/u");
  EXPECT_EQ(app_data_folder("id"), fs::path("/home/u/.local/share/id"));
  // With neither variable usable there is no folder to name. The nullopt is what load_show_state
  // takes as having no data folder.
  ScopedEnv h2("HOME", nullptr);
  EXPECT_EQ(app_data_folder("id"), std::nullopt);
}

}  // namespace
}  // namespace brivane
