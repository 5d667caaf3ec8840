// The data folder's lock on real files: taken on a free folder, refused when
// held, and refused, without touching what is there, whenever the lock file
// cannot be opened or locked.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/folder_lock.hpp"
#include "support/other_user.hpp"
#include "support/temp_folder.hpp"

using namespace brivane;
using brivane::test::read_file;
using brivane::test::TempFolder;
using brivane::test::write_file;

namespace {

namespace fs = std::filesystem;

// What stands in the folder, links included (not followed).
std::string what_is(const fs::path& p) {
  // lstat reports on the entry itself, so a link shows as a link even when its target is missing.
  // A failed lstat counts as nothing there.
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "rien";
  if (S_ISLNK(st.st_mode)) return "lien vers " + fs::read_symlink(p).string();
  if (S_ISDIR(st.st_mode)) return "dossier";
  // Pipes and other special files return here, before read_file, because opening a pipe for
  // reading can block until a writer comes.
  if (!S_ISREG(st.st_mode)) return "autre";
  // The mode is printed in decimal: 0644 gives "fichier 420 " followed by the content.
  return "fichier " + std::to_string(st.st_mode & 0777) + " " + read_file(p);
}

}  // namespace

TEST(FolderLock, AFreeFolderIsTakenAndAHeldOneRefused) {
  TempFolder home;
  // Neither level is created by the test, so taking the lock has to make both.
  const fs::path folder = home.path() / "a" / "b";
  // Stays in scope to the end of the test, so the lock is still held when the second call comes.
  const FolderLock mine = lock_folder_for_run(folder);
  ASSERT_EQ(mine.state, FolderLock::State::Held) << mine.why;
  EXPECT_EQ(mine.file, folder / "brivane.lock");
  EXPECT_EQ(read_file(folder / "brivane.lock"), std::to_string(::getpid()) + "\n");
  // A second open file description is a second program to flock.
  const FolderLock second = lock_folder_for_run(folder);
  EXPECT_EQ(second.state, FolderLock::State::InUse);
  EXPECT_EQ(second.holder, std::to_string(::getpid()));
  // The refused call must not have emptied or rewritten the file: it still names the holder.
  EXPECT_EQ(read_file(folder / "brivane.lock"), std::to_string(::getpid()) + "\n");
}

TEST(FolderLock, ALockFileThatCannotServeRefusesTheStartAndStaysAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> make;
    const char* why;
  };
  // Both link cases that have a target expect the link's reason, not the target's: the entry is
  // judged without following it.
  const Case cases[] = {
      {"dangling link", [](const fs::path& f) { fs::create_symlink(f / "nowhere", f / "brivane.lock"); },
       "c'est un lien symbolique"},
      {"link to a file", [](const fs::path& f) {
         write_file(f / "other", "x");
         fs::create_symlink(f / "other", f / "brivane.lock");
       }, "c'est un lien symbolique"},
      {"folder", [](const fs::path& f) { fs::create_directory(f / "brivane.lock"); }, "c'est un dossier"},
      {"link to a folder", [](const fs::path& f) {
         fs::create_directory(f / "elsewhere");
         fs::create_symlink(f / "elsewhere", f / "brivane.lock");
       }, "c'est un lien symbolique"},
      {"pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "brivane.lock").c_str(), 0644), 0); },
       "ce n'est pas un fichier ordinaire"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    c.make(folder.path());
    // Taken before the attempt and compared after it, so a replaced, removed or retargeted entry
    // shows up.
    const std::string before = what_is(folder / "brivane.lock");
    const FolderLock lock = lock_folder_for_run(folder.path());
    EXPECT_EQ(lock.state, FolderLock::State::Unavailable) << c.name;
    EXPECT_EQ(lock.file, folder / "brivane.lock") << c.name;
    EXPECT_EQ(lock.why, c.why) << c.name;
    EXPECT_EQ(what_is(folder / "brivane.lock"), before) << c.name;
  }
}

// The user's own read-only lock file: not opened for locking, so refused,
// and neither made writable nor replaced.
TEST(FolderLock, AReadOnlyLockFileRefusesTheStart) {
  TempFolder home;
  const fs::path folder = home.path() / "data";
  fs::create_directory(folder);
  write_file(folder / "brivane.lock", "123\n");
  ::chmod((folder / "brivane.lock").c_str(), 0444);
  // Root passes over permission bits, so the attempt runs as another user. That user owns the
  // folders and the file and could chmod or replace it, which makes the unchanged file at the end
  // meaningful.
  brivane::test::hand_to_other_user(home.path());
  brivane::test::hand_to_other_user(folder);
  brivane::test::hand_to_other_user(folder / "brivane.lock");
  // The result comes back as a number: 1 for a wrong state, 2 for a wrong reason, 0 when both are
  // right.
  const auto code = brivane::test::run_as_other_user([&] {
    const FolderLock lock = lock_folder_for_run(folder);
    if (lock.state != FolderLock::State::Unavailable) return 1;
    if (lock.why != "il ne peut pas être modifié (Permission denied)") return 2;
    return 0;
  });
  if (!code) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*code, 0);
  // 0444 goes through to_string as in what_is, so both sides read 292.
  EXPECT_EQ(what_is(folder / "brivane.lock"), "fichier " + std::to_string(0444) + " 123\n");
}

TEST(FolderLock, AFolderThatCannotBeMadeRefusesTheStart) {
  TempFolder home;
  // A regular file as parent makes creating "data" fail for any user, root included.
  write_file(home / "plain", "x");
  const FolderLock lock = lock_folder_for_run(home / "plain" / "data");
  EXPECT_EQ(lock.state, FolderLock::State::NoFolder);
  // In this state `file` names the folder, not a lock file inside it.
  EXPECT_EQ(lock.file, home / "plain" / "data");
  EXPECT_FALSE(lock.why.empty());
  EXPECT_EQ(read_file(home / "plain"), "x");
}
