// The real program, started and stopped as a user does: a stop signal ends
// it cleanly after the page's last call, and one data folder serves one
// program at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "json/json.hpp"
#include "support/program_run.hpp"
#include "support/temp_folder.hpp"

using namespace brivane;
using brivane::test::data_folder_of;
using brivane::test::ProgramRun;
using brivane::test::read_file;
using brivane::test::TempFolder;
using brivane::test::write_file;

namespace {

namespace fs = std::filesystem;

bool have_program() { return fs::exists(brivane::test::program_binary()); }

std::string set_show_args(const std::string& name) {
  return R"({"show":{"version":1,"name":")" + name +
         R"(","fixtures":[{"id":1}],"scenes":[]},"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer"}]}],"executors":[],"aim":{"fixtures":[],"points":[]}})";
}

// Every file below a folder with its bytes and modification time.
std::map<std::string, std::string> folder_state(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    out[e.path().string()] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                             (e.is_regular_file() ? read_file(e.path()) : std::string("(dossier)"));
  }
  return out;
}

}  // namespace

TEST(ProgramStop, AStopSignalRightAfterAnEditKeepsTheEditAndEndsWithCodeZero) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    TempFolder home;
    ProgramRun run(home.path());
    ASSERT_TRUE(run.wait_for_address()) << strsignal(signo);
    auto page = run.page();
    ASSERT_TRUE(page.ready());
    const std::string name = std::string("Dernière retouche ") + strsignal(signo);
    page.call(1, "set_show", set_show_args(name));
    // At once, before its answer: the call sent is handled all the same.
    EXPECT_EQ(run.stop_with(signo), 0) << strsignal(signo) << ": " << run.error_text();
    auto show = json::parse(read_file(data_folder_of(home.path()) / "show.json"));
    ASSERT_TRUE(show) << strsignal(signo);
    EXPECT_EQ((*show)["name"], name) << strsignal(signo);
  }
}

TEST(ProgramStop, UnknownCommandsAndMissingKeysGetTheClientsTexts) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  TempFolder home;
  ProgramRun run(home.path());
  ASSERT_TRUE(run.wait_for_address());
  auto page = run.page();
  ASSERT_TRUE(page.ready());
  page.call(1, "nope", "{}");
  EXPECT_EQ(page.read(), R"({"error":"Command nope not found","id":1})");
  page.call(2, "set_bpm", "{}");
  EXPECT_EQ(page.read(), R"({"error":"command set_bpm missing required key bpm","id":2})");
  EXPECT_EQ(run.stop_with(SIGTERM), 0);
}

TEST(ProgramLock, ASecondProgramOnTheSameDataFolderSaysSoAndTouchesNothing) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  TempFolder home;
  const fs::path data = data_folder_of(home.path());
  write_file(data / "show.json", R"({"version":1,"fixtures":[{"id":1}]})");
  auto first = std::make_unique<ProgramRun>(home.path());
  ASSERT_TRUE(first->wait_for_address());
  // Its start-up is over once it answers.
  auto page = first->page();
  ASSERT_TRUE(page.ready());
  page.call(1, "show_file_status", "{}");
  ASSERT_TRUE(page.read());
  const auto before = folder_state(home.path());

  ProgramRun second(home.path());
  if (second.wait_for_address()) {
    ADD_FAILURE() << "a second program started on a data folder in use";
    second.stop_with(SIGKILL);
    return;
  }
  EXPECT_NE(second.wait_exit(), 0);
  const std::string said = second.error_text();
  EXPECT_NE(said.find("Brivane DMX est déjà ouvert sur le dossier de données " + data.string()), std::string::npos)
      << said;
  EXPECT_NE(said.find("programme n° " + std::to_string(first->pid())), std::string::npos) << said;
  EXPECT_EQ(folder_state(home.path()), before);

  // A program that dies without a word releases the folder with it.
  EXPECT_EQ(first->stop_with(SIGKILL), 128 + SIGKILL);
  first.reset();
  ProgramRun third(home.path());
  EXPECT_TRUE(third.wait_for_address());
  // Other data folders are other programs' business.
  TempFolder other_home;
  ProgramRun other(other_home.path());
  EXPECT_TRUE(other.wait_for_address());
  EXPECT_EQ(other.stop_with(SIGTERM), 0);
  EXPECT_EQ(third.stop_with(SIGTERM), 0);
}
