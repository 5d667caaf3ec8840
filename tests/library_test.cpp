// The fixture library: index loading and reloading, status, profile reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "json/json.hpp"
#include "library/library.hpp"
#include "support/library_files.hpp"

namespace {

using brivane::Outcome;
using brivane::LibraryEntry;
using brivane::SharedLibraryState;
using brivane::json::Json;
using brivane::test::deflate_raw;
using brivane::test::set_mtime;
using brivane::test::TempFolder;
using brivane::test::write_file;
namespace fs = std::filesystem;

// Compared byte for byte with both the status message and the error text of profile and search
// calls, so all of them must keep this one wording.
const std::string kMissing =
    "Bibliothèque absente : copie le dossier « library » dans le dossier de l'application.";

// Profiles laid back to back in profiles.dat, with a few stray bytes between
// them that no read may touch.
class Dat {
 public:
  // The item text of a profile stored as these bytes.
  std::string add(const std::string& id, const std::string& stored) {
    bytes_ += "\xff\x00#";
    // Taken after the stray bytes and before the profile, so the item points at the profile's own
    // first byte.
    std::size_t offset = bytes_.size();
    bytes_ += stored;
    // An item is a JSON array read by position: id, four texts left empty here, offset, length.
    // The id goes in unescaped, so it must hold no quote or backslash.
    return "[\"" + id + "\",\"\",\"\",\"\",\"\"," + std::to_string(offset) + "," +
           std::to_string(stored.size()) + "]";
  }
  const std::string& bytes() const { return bytes_; }

 private:
  // The explicit length keeps the leading NUL, where a bare literal would give an empty string. No
  // profile therefore starts at offset 0, and a reader that ignored the offset would fail.
  std::string bytes_ = std::string("\0garbage", 8);
};

// Each test gets a new fixture object, hence its own folder, its own library state and a stamp
// starting from zero. The helpers write files into the folder, then call the library on `lib` and
// hand back what it answered.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { lib.state.dir = tmp.path(); }

  void write_index(const std::string& text) {
    write_file(tmp.path() / "index.json", text);
    // Two writes in one test can fall within the same clock tick. The rising stamp gives each
    // index a different modification time, so a rewrite can be told from the file it replaces.
    set_mtime(tmp.path() / "index.json", ++stamp);
  }
  // `items` is the item arrays joined by commas, without the outer brackets. A null `compression`
  // leaves the key out altogether, which is a different case from writing "none".
  void write_library(const std::string& items, const Dat& dat, const char* compression = nullptr) {
    std::string index = "{\"items\":[" + items + "]";
    if (compression) index += std::string(",\"compression\":\"") + compression + "\"";
    write_index(index + "}");
    write_file(tmp.path() / "profiles.dat", dat.bytes());
  }

  // A library that cannot be used is still a successful status call: the trouble is told in
  // `message`, with `available` false. That is why ok is expected here for every state the tests
  // set up.
  Json status() {
    Outcome r = brivane::library_status(lib);
    EXPECT_EQ(r.ok, true);
    return brivane::json::parse(r.body).value_or(Json());
  }
  std::string status_message() { return status()["message"].get<std::string>(); }
  // The error text of a profile call, or "ok: <reply>".
  std::string profile(const std::string& id) {
    // The prefix keeps a reply from ever passing for an error text, so one string comparison
    // checks both the outcome and its content.
    Outcome r = brivane::library_profile(lib, id);
    return !r.ok ? r.body : "ok: " + r.body;
  }

  // Declared before `lib`, so it is destroyed after it: the folder outlives the state that points
  // into it.
  TempFolder tmp;
  SharedLibraryState lib;
  long stamp = 0;
};

TEST_F(LibraryTest, MissingIndex) {
  Outcome r = brivane::library_status(lib);
  ASSERT_EQ(r.ok, true);
  // Compared as text, which fixes the key order and the placeholders as well: count 0, empty
  // `built`, null `sources`. The folder path is inserted unescaped, so it must need no JSON
  // escaping.
  EXPECT_EQ(r.body, "{\"available\":false,\"count\":0,\"built\":\"\",\"dir\":\"" + tmp.path().string() +
                        "\",\"sources\":null,\"message\":\"" + kMissing + "\"}");
  EXPECT_EQ(profile("a"), kMissing);
  Outcome s = brivane::library_search(lib, "lyre", std::nullopt, std::nullopt);
  EXPECT_EQ(s.ok, false);
  EXPECT_EQ(s.body, kMissing);
}

TEST_F(LibraryTest, NoFolder) {
  // No folder known is a different case from a known folder without an index: it has its own
  // message, and `dir` reads as empty.
  lib.state.dir.reset();
  Json st = status();
  EXPECT_EQ(st["available"], false);
  EXPECT_EQ(st["dir"], "");
  EXPECT_EQ(st["message"], "Dossier de la bibliothèque inconnu.");
  EXPECT_EQ(profile("a"), "Dossier de la bibliothèque inconnu.");
}

TEST_F(LibraryTest, StatusOfLoadedIndex) {
  // The unknown key "x" must not reach the reply, and the keys of `sources` come out sorted: z, a
  // goes in and a, z comes out. An item holding only an id is enough to count.
  write_index(R"({"items":[["a"],["b"]],"built":"2026-12-01","sources":{"z":1,"a":[true]},"x":0})");
  Outcome r = brivane::library_status(lib);
  EXPECT_EQ(r.body, "{\"available\":true,\"count\":2,\"built\":\"2026-12-01\",\"dir\":\"" +
                        tmp.path().string() + "\",\"sources\":{\"a\":[true],\"z\":1},\"message\":\"\"}");
  // "built" of another type reads as empty, a missing "sources" as null.
  write_index(R"({"items":[],"built":7})");
  Json st = status();
  EXPECT_EQ(st["available"], true);
  EXPECT_EQ(st["count"], 0);
  EXPECT_EQ(st["built"], "");
  EXPECT_TRUE(st["sources"].is_null());
  // An empty index is still a loaded one, so the lookup runs and reports an unknown device, not a
  // missing library.
  EXPECT_EQ(profile("a"), "Appareil inconnu dans la bibliothèque : a");
}

TEST_F(LibraryTest, IndexWithoutItems) {
  // All of these are valid JSON without an `items` array at the top, so they get their own message
  // and not the unreadable one.
  for (const char* text : {"[]", "{}", "{\"items\":{}}", "{\"items\":null}", "\"items\"", "3"}) {
    write_index(text);
    EXPECT_EQ(status_message(), "Index sans appareils.") << text;
  }
}

TEST_F(LibraryTest, UnreadableIndex) {
  // Cut short, empty, a repeated key, and a byte order mark in front: each counts as unreadable.
  // Comparing rfind(..., 0) with 0 is a prefix test, as the rest of the message depends on the
  // parser.
  for (const char* text : {"{\"items\":[", "", "{\"items\":[],\"items\":[]}", "\xEF\xBB\xBF{\"items\":[]}"}) {
    write_index(text);
    EXPECT_EQ(status_message().rfind("Index illisible : ", 0), 0u) << text;
  }
  // A folder in place of the file exists but is no index.
  fs::remove(tmp.path() / "index.json");
  fs::create_directory(tmp.path() / "index.json");
  EXPECT_EQ(status_message(), "Index illisible : Is a directory");
  // Nor is a pipe, which must not hold the command up waiting for a writer.
  fs::remove(tmp.path() / "index.json");
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here ever does: a reader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((tmp.path() / "index.json").c_str(), 0600), 0);
  EXPECT_EQ(status_message(), "Index illisible : Invalid argument");
}

TEST_F(LibraryTest, RewrittenIndexIsReloaded) {
  write_index(R"({"items":[["a"]]})");
  EXPECT_EQ(status()["count"], 1);
  write_index(R"({"items":[["a"],["b"]],"built":"two"})");
  EXPECT_EQ(status()["count"], 2);

  // A broken rewrite fails every command while it lasts; the last good index
  // stays in memory and comes back into use only when the file is mended.
  write_index(R"({"items":[["a"],)");
  // The second round shows that the failure is not forgotten once the broken file has been seen:
  // the index kept in memory must not answer in its place.
  for (int i = 0; i < 2; ++i) {
    Json st = status();
    EXPECT_EQ(st["available"], false);
    EXPECT_EQ(st["count"], 0);
    EXPECT_EQ(st["message"].get<std::string>().rfind("Index illisible : JSON invalide", 0), 0u);
    EXPECT_EQ(profile("a").rfind("Index illisible : ", 0), 0u);
  }
  // Looks into the state itself, since no command shows the kept index while the file is broken.
  // "two" comes from the second write.
  ASSERT_TRUE(lib.state.index);
  EXPECT_EQ(lib.state.index->built, "two");

  write_index(R"({"items":[["a"],["b"],["c"]]})");
  EXPECT_EQ(status()["count"], 3);

  // Gone from disk: missing, even with an index in memory.
  fs::remove(tmp.path() / "index.json");
  EXPECT_EQ(status_message(), kMissing);
  EXPECT_EQ(profile("a"), kMissing);
}

TEST_F(LibraryTest, ItemTable) {
  // Fourteen rows, of which seven give entries. The seven on the line of short ones are dropped
  // because their first field is not a non-empty text, or because they are no array at all.
  write_index(R"({"items":[
    ["only"],
    ["full","Acme","Spot 250","spot","8ch / 16ch",10,20,"extra words",1],
    ["odd","Acme",5,null,[],-3,1.5,7,true],
    ["exp","","","","",1e2,2E1,"",1.0],
    ["big",null,null,null,null,18446744073709551615,0,null,2],
    ["tail","","","","",1,2,"",1,"ignored",9],
    [""], [5], [], "x", {"0":"y"}, null, [null,"a"],
    ["only","Second"]
  ]})");
  std::string error;
  // Called directly because the commands do not show the decoded fields. A null result means
  // failure, with the reason in `error`.
  const brivane::LibraryIndex* index = brivane::load_library(lib.state, error);
  ASSERT_TRUE(index) << error;
  struct Want {
    const char *id, *maker, *model, *kind, *modes;
    std::uint64_t offset, length;
    bool parts;
  };
  // A field of the wrong type falls back to empty or 0 without losing its row. Offsets and lengths
  // must be written as whole non-negative numbers: -3, 1.5 and even 1e2 read as 0, while
  // 18446744073709551615 is kept in full. `parts` is true for the integer 1 only, not for true,
  // 1.0 or 2. A repeated id keeps both entries.
  const Want want[] = {
      {"only", "", "", "", "", 0, 0, false},
      {"full", "Acme", "Spot 250", "spot", "8ch / 16ch", 10, 20, true},
      {"odd", "Acme", "", "", "", 0, 0, false},
      {"exp", "", "", "", "", 0, 0, false},
      {"big", "", "", "", "", 18446744073709551615u, 0, false},
      {"tail", "", "", "", "", 1, 2, true},
      {"only", "Second", "", "", "", 0, 0, false},
  };
  ASSERT_EQ(index->entries.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const LibraryEntry& e = index->entries[i];
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(e.id, want[i].id);
    EXPECT_EQ(e.maker, want[i].maker);
    EXPECT_EQ(e.model, want[i].model);
    EXPECT_EQ(e.kind, want[i].kind);
    EXPECT_EQ(e.modes, want[i].modes);
    EXPECT_EQ(e.offset, want[i].offset);
    EXPECT_EQ(e.length, want[i].length);
    EXPECT_EQ(e.parts, want[i].parts);
  }
  // The extra words live only in the search text.
  EXPECT_EQ(index->entries[1].search_text, "acme spot 250 extra words spot lyre spot moving head");
  EXPECT_EQ(status()["count"], 7);
  // This test writes no profiles.dat, so this answer also shows that a zero length is refused
  // before the file is opened.
  EXPECT_EQ(profile("only"), "Profil vide ou trop grand.");
  EXPECT_EQ(profile("nope"), "Appareil inconnu dans la bibliothèque : nope");
}

TEST_F(LibraryTest, PlainAndCompressedProfiles) {
  const std::string a = R"({"name":"Lyre A","id":"a","channels":[{"attr":"pan","fine":true}],"w":1.5})";
  // The reply is the profile parsed and written again, not its stored bytes, so its keys come back
  // sorted.
  const std::string a_reply = R"(ok: {"channels":[{"attr":"pan","fine":true}],"id":"a","name":"Lyre A","w":1.5})";
  // Only the exact lower-case "deflate-raw" turns decompression on; the other spellings leave the
  // bytes to be read as plain JSON. The cast gives the list a single element type.
  for (const char* compression : {(const char*)nullptr, "none", "Deflate-Raw", "DEFLATE-RAW"}) {
    Dat dat;
    // The third item repeats the id "a" with other content. The expected reply is that of the
    // first, so the earliest entry wins.
    std::string items = dat.add("a", a) + "," + dat.add("b", R"({"id":"b"})") + "," +
                        dat.add("a", R"({"id":"a","second":true})");
    write_library(items, dat, compression);
    EXPECT_EQ(profile("a"), a_reply) << (compression ? compression : "(none)");
    EXPECT_EQ(profile("b"), R"(ok: {"id":"b"})");
  }
  Dat dat;
  std::string items = dat.add("a", deflate_raw(a)) + "," + dat.add("b", deflate_raw(R"({"id":"b"})"));
  write_library(items, dat, "deflate-raw");
  EXPECT_EQ(profile("a"), a_reply);
  EXPECT_EQ(profile("b"), R"(ok: {"id":"b"})");
}

TEST_F(LibraryTest, BrokenCompressedStreams) {
  const std::string plain = R"({"id":"a","name":"Une lyre","notes":")" + std::string(3000, 'x') + "\"}";
  const std::string packed = deflate_raw(plain);
  std::string corrupt = packed;
  corrupt[0] = '\xff';  // block type 3 does not exist
  struct Case {
    const char* what;
    std::string stored;
  };
  // Each of these must end in the same error, whether the stream is invalid from the start or
  // merely stops early. In the last, a raw inflater takes 0x78 for a block header, as its low
  // three bits are 000: a stored block, not the last.
  const Case cases[] = {
      {"plain bytes", plain},
      {"truncated by one byte", packed.substr(0, packed.size() - 1)},
      {"truncated to half", packed.substr(0, packed.size() / 2)},
      {"corrupt block type", corrupt},
      {"zlib wrapper", std::string("\x78\x9c", 2) + packed},
  };
  for (const Case& c : cases) {
    Dat dat;
    write_library(dat.add("a", c.stored), dat, "deflate-raw");
    EXPECT_EQ(profile("a"), "Profil abîmé (décompression).") << c.what;
  }
}

TEST_F(LibraryTest, InflatedSizeLimit) {
  // {"id":"a"} padded with spaces to exactly the limit, then one byte more.
  const std::size_t limit = std::size_t{64} << 20;
  std::string plain = R"({"id":"a"})";
  // JSON allows trailing spaces, so the padding changes the size (67,108,864 bytes) and not the
  // content.
  plain.resize(limit, ' ');
  Dat dat;
  std::string items = dat.add("a", deflate_raw(plain, 1));
  // This profile still says "a" while its item says "a2". The size error expected below shows that
  // the limit is applied before the id is compared.
  plain.push_back(' ');
  items += "," + dat.add("a2", deflate_raw(plain, 1));
  write_library(items, dat, "deflate-raw");
  EXPECT_EQ(profile("a"), R"(ok: {"id":"a"})");
  EXPECT_EQ(profile("a2"), "Profil vide ou trop grand.");
}

TEST_F(LibraryTest, StoredSizeLimit) {
  const std::size_t limit = std::size_t{64} << 20;
  std::string dat = R"({"id":"big"})";
  // One byte over the limit, so that "over" lies wholly inside the file: its refusal is about
  // size, not about reaching the end.
  dat.resize(limit + 1, ' ');
  write_file(tmp.path() / "profiles.dat", dat);
  write_index(R"({"items":[["big","","","","",0,67108864],["over","","","","",0,67108865],)"
              R"(["zero","","","","",0,0]]})");
  EXPECT_EQ(profile("big"), R"(ok: {"id":"big"})");
  EXPECT_EQ(profile("over"), "Profil vide ou trop grand.");
  EXPECT_EQ(profile("zero"), "Profil vide ou trop grand.");
}

TEST_F(LibraryTest, ReadsPastTheFile) {
  write_file(tmp.path() / "profiles.dat", R"({"id":"fits"})");  // 13 bytes
  // With 13 bytes on disk, "late" asks for 5 + 9 = 14 and "at-end" starts where the file stops.
  // "top" is 2^63 - 1, the largest signed 64-bit offset, and "signed" is one more. For "max",
  // offset plus length wraps round to 67108863, so a bounds check on that sum would be misled.
  write_index(R"({"items":[
    ["fits","","","","",0,13],
    ["long","","","","",0,14],
    ["late","","","","",5,9],
    ["at-end","","","","",13,1],
    ["after","","","","",4000000000,1],
    ["top","","","","",9223372036854775807,1],
    ["signed","","","","",9223372036854775808,1],
    ["max","","","","",18446744073709551615,67108864]
  ]})");
  const std::string eof = "Profil illisible : fin de fichier inattendue";
  EXPECT_EQ(profile("fits"), "ok: {\"id\":\"fits\"}");
  EXPECT_EQ(profile("long"), eof);
  EXPECT_EQ(profile("late"), eof);
  EXPECT_EQ(profile("at-end"), eof);
  EXPECT_EQ(profile("after"), eof);
  EXPECT_EQ(profile("top"), eof);
  // Positions beyond what a file offset can hold: the system's refusal of the move.
  EXPECT_EQ(profile("signed"), "Invalid argument");
  EXPECT_EQ(profile("max"), "Invalid argument");
}

TEST_F(LibraryTest, WrongOrUnreadableProfile) {
  Dat dat;
  // Each item's id is set against what the stored profile says. The comparison is exact, so "case"
  // and "CASE" differ, and a profile that is no object, or has no text id, counts as the wrong
  // device.
  std::string items = dat.add("other", R"({"id":"a"})") + "," + dat.add("noid", R"({"name":"x"})") + "," +
                      dat.add("number", R"({"id":5})") + "," + dat.add("array", R"(["array"])") + "," +
                      dat.add("text", R"("text")") + "," + dat.add("case", R"({"id":"CASE"})") + "," +
                      dat.add("broken", R"({"id":"broken",)") + "," + dat.add("twice", R"({"id":"twice","id":"twice"})");
  write_library(items, dat);
  for (const char* id : {"other", "noid", "number", "array", "text", "case"})
    EXPECT_EQ(profile(id), "Profil abîmé (mauvais appareil).") << id;
  // Text that does not parse is reported as unreadable, before any id is compared. "twice" fails
  // this way although both of its ids match.
  EXPECT_EQ(profile("broken").rfind("Profil illisible : JSON invalide", 0), 0u) << profile("broken");
  EXPECT_EQ(profile("twice").rfind("Profil illisible : ", 0), 0u);
}

TEST_F(LibraryTest, ProfilesFileMissingOrNotAFile) {
  // The length must not be 0, or the call would be refused before it looked at profiles.dat.
  write_index(R"({"items":[["a","","","","",0,4]]})");
  EXPECT_EQ(profile("a"), "Profils illisibles : No such file or directory");
  fs::create_directory(tmp.path() / "profiles.dat");
  EXPECT_EQ(profile("a"), "Profils illisibles : Is a directory");
  fs::remove(tmp.path() / "profiles.dat");
  // A pipe must be refused, not waited on.
  ASSERT_EQ(::mkfifo((tmp.path() / "profiles.dat").c_str(), 0600), 0);
  EXPECT_EQ(profile("a"), "Profils illisibles : Invalid argument");
}

TEST(LibraryFolder, FromEnvironmentOrDataFolder) {
  const char* saved = std::getenv("BRIVANE_LIBRARY");
  // Copied because later changes to the environment may invalidate the pointer getenv returned.
  // From here on `saved` only tells whether the variable existed.
  std::string keep = saved ? saved : "";
  ::unsetenv("BRIVANE_LIBRARY");
  EXPECT_EQ(brivane::library_folder("/data/brivane"), fs::path("/data/brivane/library"));
  // A variable that is set is used exactly as it stands, spaces and trailing slash included. Even
  // an empty value counts as set and gives an empty path, not the default folder.
  for (const char* value : {"/srv/lib", " spaced/ ", ""}) {
    ::setenv("BRIVANE_LIBRARY", value, 1);
    EXPECT_EQ(brivane::library_folder("/data/brivane"), fs::path(value));
  }
  // Put back for the tests that follow in this process. A variable that was set but empty is
  // restored as empty, not removed.
  if (saved)
    ::setenv("BRIVANE_LIBRARY", keep.c_str(), 1);
  else
    ::unsetenv("BRIVANE_LIBRARY");
}

}  // namespace
