// The listing behind the page's own file chooser: one folder's show files,
// nothing else, and the folder a chooser starts in.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "storage/show_folder.hpp"
#include "storage_test_util.hpp"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::J;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Keeps the reply's own order, so comparing the result with a literal vector checks the sorting as
// well as the selection.
std::vector<std::string> names(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& f : reply["files"]) out.push_back(f.get<std::string>());
  return out;
}

TEST(ShowFolder, ListsOnlyTheRegularShowFilesOfThatOneFolder) {
  TempDir dir;
  const fs::path f = dir / "Shows";
  fs::create_directories(f / "Dossier.brivane");      // a folder so named
  fs::create_directories(f / "Sous");
  write_file(f / "Sous/Profond.brivane", "{}");       // not listed: no recursion
  write_file(f / "Gala.brivane", "{}");
  write_file(f / "Été 2026.brivane", "{}");
  write_file(f / "a.json.brivane", "{}");
  write_file(f / "Gala.BRIVANE", "{}");               // the extension is exact, as a save writes it
  write_file(f / "notes.txt", "");
  write_file(f / ".Cache.brivane", "{}");             // hidden
  write_file(f / ".brivane", "{}");
  write_file(f / ".big.brivane.a1b2c3d4e5.tmp", "");  // a save's temporary
  // The byte 0xFF occurs in no valid UTF-8 text, so this name could not be carried in a JSON
  // string; the expected list leaves it out.
  write_file(f / std::string("bad\xFF.brivane"), "{}");
  fs::create_symlink(f / "Gala.brivane", f / "Lien.brivane");     // a link to a show file: listed
  fs::create_symlink(f / "nulle-part", f / "Casse.brivane");      // a dangling link: not
  ASSERT_EQ(::mkfifo((f / "Tube.brivane").c_str(), 0600), 0);     // not a regular file

  ShowFilesState files;
  Json r = J(list_show_folder(files, f.string(), std::nullopt).body);
  EXPECT_EQ(r["folder"], f.string());
  // The order is by byte, not by alphabet: G (0x47) and L come before a (0x61), and É, which
  // starts with 0xC3 in UTF-8, comes last.
  EXPECT_EQ(names(r), (std::vector<std::string>{"Gala.brivane", "Lien.brivane", "a.json.brivane", "Été 2026.brivane"}));
  EXPECT_EQ(r["more"], false);
  EXPECT_EQ(r["proposed"], "Show.brivane");
}

// An absolute path that yields no listing is still a successful reply with an empty array; a
// relative path, in the next test, is an error.
TEST(ShowFolder, AMissingOrUnreadableFolderListsNothing) {
  TempDir dir;
  write_file(dir / "fichier", "");
  ShowFilesState files;
  for (const fs::path& p : {dir / "absent", dir / "fichier", fs::path("/proc/self/fd/0/x")}) {
    auto r = list_show_folder(files, p.string(), std::nullopt);
    ASSERT_TRUE(r.ok) << p;
    EXPECT_EQ(names(J(r.body)), std::vector<std::string>{}) << p;
  }
}

TEST(ShowFolder, ARelativeFolderIsRefused) {
  ShowFilesState files;
  // The tilde is not expanded, so "~/Shows" counts as relative. The message repeats the text as
  // received, which for the empty path gives "Chemin incomplet ().".
  for (const char* p : {"Shows", "", "./Shows", "~/Shows"}) {
    auto r = list_show_folder(files, std::string(p), std::nullopt);
    EXPECT_FALSE(r.ok) << p;
    EXPECT_EQ(r.body, std::string("Chemin incomplet (") + p + ").");
  }
}

TEST(ShowFolder, TheListIsBounded) {
  TempDir dir;
  // Three files more than the bound: the list stops at kShowFolderFiles and "more" reports that
  // some were left out.
  for (std::size_t i = 0; i < kShowFolderFiles + 3; ++i) write_file(dir / ("s" + std::to_string(i) + ".brivane"), "");
  ShowFilesState files;
  Json r = J(list_show_folder(files, dir.path().string(), std::nullopt).body);
  EXPECT_EQ(r["files"].size(), kShowFolderFiles);
  EXPECT_EQ(r["more"], true);
}

TEST(ShowFolder, StartsBesideTheCurrentFileElseInShowsOfTheHomeFolder) {
  TempDir dir;
  ScopedEnv home("HOME", (dir / "maison").c_str());
  ShowFilesState files;
  // With no folder asked for and no current file, HOME decides. "maison" was not created, yet its
  // Shows folder is still named, with an empty array for the files.
  Json r = J(list_show_folder(files, std::nullopt, std::string("Gala/2026")).body);
  EXPECT_EQ(r["folder"], (dir / "maison/Shows").string());
  EXPECT_EQ(r["home"], (dir / "maison").string());
  EXPECT_EQ(r["proposed"], "Gala 2026.brivane");
  EXPECT_EQ(r["files"], Json::array());

  write_file(dir / "Tournée/Bal.brivane", "{}");
  files.files.current = dir / "Tournée/Bal.brivane";
  // A current file now outranks HOME. The suggested name "...." has nothing left once its dots are
  // stripped, so the proposal falls back to the default.
  r = J(list_show_folder(files, std::nullopt, std::string("....")).body);
  EXPECT_EQ(r["folder"], (dir / "Tournée").string());
  EXPECT_EQ(r["proposed"], "Show.brivane");
  EXPECT_EQ(names(r), std::vector<std::string>{"Bal.brivane"});
}

}  // namespace
}  // namespace brivane
