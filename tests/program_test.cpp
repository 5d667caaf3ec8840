// The real program, started and stopped as a user does: a stop signal ends
// it cleanly after the page's last call, and one data folder serves one
// program at a time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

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

// A show of `count` fixtures, each patched on three channels, as set_show's
// arguments (50,000 fixtures: about 7 MB).
std::string large_set_show_args(const std::string& name, int count) {
  std::string show = R"({"version":1,"name":")" + name + R"(","scenes":[],"fixtures":[)";
  std::string patch;
  for (int n = 1; n <= count; ++n) {
    const std::string id = std::to_string(n);
    if (n > 1) {
      show += ',';
      patch += ',';
    }
    show += R"({"id":)" + id + R"(,"name":"Projecteur )" + id + R"(","mode":"RVB 3 canaux"})";
    patch += R"({"id":)" + id + R"(,"universe":)" + std::to_string(1 + (n - 1) / 170 % 64) + R"(,"address":)" +
             std::to_string(1 + (n - 1) % 170 * 3) + R"(,"channels":[{"attr":"red"},{"attr":"green"},{"attr":"blue"}]})";
  }
  return R"({"show":)" + show + R"(]},"fixtures":[)" + patch +
         R"(],"executors":[],"aim":{"fixtures":[],"points":[]}})";
}

// The working show's name and fixture count, as written.
std::pair<std::string, std::size_t> written_show(const fs::path& home) {
  auto show = json::parse(read_file(data_folder_of(home) / "show.json"));
  if (!show || !show->is_object()) return {"(illisible)", 0};
  return {(*show)["name"].get<std::string>(), (*show)["fixtures"].size()};
}

// The replies that reached the page before its socket ended, by call number.
std::map<std::uint32_t, std::string> replies_of(ProgramRun::Page& page) {
  std::map<std::uint32_t, std::string> out;
  while (auto m = page.read()) {
    auto j = json::parse(*m);
    if (j && j->contains("id") && (*j)["id"].is_number_unsigned())
      out[(*j)["id"].get<std::uint32_t>()] = *m;
  }
  return out;
}

// Whether the process catches SIGTERM by now (its status' SigCgt mask).
bool stop_is_caught(pid_t pid) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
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

// An edit that show.json could not take is lost to the next start: the stop
// says so and does not end with code 0. One written after it clears that.
TEST(ProgramStop, AnEditShowJsonCouldNotTakeEndsTheRunWithAnError) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  for (bool mended : {false, true}) {
    TempFolder home;
    const auto show_json = data_folder_of(home.path()) / "show.json";
    std::filesystem::create_directories(show_json);  // a folder in its place: no write can take it
    ProgramRun run(home.path());
    ASSERT_TRUE(run.wait_for_address());
    auto page = run.page();
    ASSERT_TRUE(page.ready());
    page.call(1, "set_show", set_show_args("Jamais écrit"));
    EXPECT_NE(page.read().value_or("").find("\"error\""), std::string::npos);
    if (mended) {
      std::filesystem::remove(show_json);
      page.call(2, "set_show", set_show_args("Écrit ensuite"));
      EXPECT_EQ(page.read(), R"({"id":2,"value":null})");
    }
    const int code = run.stop_with(SIGTERM);
    const std::string said = run.error_text();
    if (mended) {
      EXPECT_EQ(code, 0) << said;
      EXPECT_EQ(said.find("n'a pas pu être écrite"), std::string::npos) << said;
    } else {
      EXPECT_EQ(code, 3) << said;
      EXPECT_NE(said.find("Brivane DMX : arrêt : la dernière modification du show n'a pas pu être écrite dans show.json"),
                std::string::npos)
          << said;
    }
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

namespace {

// The reply to one call: its value, or its error text as {"error": …}.
json::Json answer(ProgramRun::Page& page, std::uint32_t id, const std::string& cmd, const std::string& args) {
  page.call(id, cmd, args);
  auto text = page.read();
  if (!text) return json::Json("(pas de réponse)");
  auto reply = json::parse(*text);
  if (!reply || !reply->is_object()) return json::Json(*text);
  if (reply->contains("error")) return json::Json::object({{"error", (*reply)["error"]}});
  for (const auto& [k, v] : reply->items())
    if (k != "id") return v;
  return json::Json();
}

std::string show_of(int fixtures) {
  std::string text = R"({"version":1,"name":"Gala","fixtures":[)";
  for (int i = 1; i <= fixtures; ++i) text += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) + "}";
  return text + R"(],"scenes":[]})";
}

}  // namespace

// A working show that cannot be read at start is moved aside before the page
// loads; the page's first sync then writes a new show.json and destroys nothing.
TEST(ProgramStart, AnUnreadableWorkingShowIsKeptAsideAndTheFirstSyncDestroysNothing) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  const std::string good = show_of(40);
  const std::string cases[] = {good.substr(0, good.size() / 2), good.substr(0, 100) + "\xFF" + good.substr(101)};
  for (const auto& bytes : cases) {
    TempFolder home;
    const fs::path data = data_folder_of(home.path());
    write_file(data / "show.json", bytes);
    write_file(data / "show.prev.json", good);
    ProgramRun run(home.path());
    ASSERT_TRUE(run.wait_for_address());
    auto page = run.page();
    ASSERT_TRUE(page.ready());
    const json::Json damaged = answer(page, 1, "damaged_files", "{}");
    ASSERT_TRUE(damaged.is_array() && damaged.size() == 1) << damaged.dump();
    EXPECT_EQ(damaged[0]["kind"], "show");
    EXPECT_EQ(damaged[0]["file"], (data / "show.json").string());
    EXPECT_TRUE(damaged[0]["error"].is_null());
    const fs::path kept = damaged[0]["keptAs"].get<std::string>();
    EXPECT_EQ(kept.parent_path(), data);
    EXPECT_EQ(read_file(kept), bytes);
    // What the page does at start: no show, so it sends an empty one.
    EXPECT_TRUE(answer(page, 2, "get_show", "{}").is_null());
    EXPECT_TRUE(answer(page, 3, "set_show", R"({"show":{"version":1,"fixtures":[],"scenes":[]},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}})").is_null());
    EXPECT_TRUE(answer(page, 4, "set_show", set_show_args("Nouveau show")).is_null());
    // Asked again, the answer is the same: the page says it once per start.
    EXPECT_EQ(answer(page, 5, "damaged_files", "{}"), damaged);
    EXPECT_EQ(run.stop_with(SIGTERM), 0);
    EXPECT_EQ(read_file(kept), bytes);
    EXPECT_EQ(read_file(data / "show.prev.json"), good);
    EXPECT_EQ((*json::parse(read_file(data / "show.json")))["name"], "Nouveau show");
  }
}

// Every argument carrying a show is an object; null or any other value is
// refused before anything is written.
TEST(ProgramStart, AShowArgumentThatIsNoObjectChangesNothing) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  TempFolder home;
  const fs::path data = data_folder_of(home.path());
  write_file(data / "show.json", show_of(3));
  ProgramRun run(home.path());
  ASSERT_TRUE(run.wait_for_address());
  auto page = run.page();
  ASSERT_TRUE(page.ready());
  ASSERT_TRUE(answer(page, 1, "show_file_status", "{}").is_object());
  const auto before = folder_state(home.path());
  const std::string target = (home.path() / "Gala.brivane").string();
  std::uint32_t id = 2;
  for (const char* bad : {"null", "[]", "7", R"("Gala")"}) {
    const std::pair<const char*, std::string> calls[] = {
        {"set_show", std::string(R"({"show":)") + bad + R"(,"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}})"},
        {"save_template", std::string(R"({"name":"Base","show":)") + bad + "}"},
        {"save_show_file", R"({"path":")" + target + R"(","show":)" + bad + "}"},
    };
    for (const auto& [cmd, args] : calls)
      EXPECT_EQ(answer(page, id++, cmd, args).dump(),
                R"({"error":"invalid args `show` for command `)" + std::string(cmd) + "`: objet attendu\"}")
          << cmd << " " << bad;
  }
  EXPECT_EQ(folder_state(home.path()), before);
  EXPECT_EQ(run.stop_with(SIGTERM), 0);
}

// Wherever the lock cannot be taken, the program says which file and what to
// do, and ends before it writes anything.
TEST(ProgramLock, ALockFileThatCannotServeRefusesTheStart) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  struct Case {
    const char* name;
    void (*make)(const fs::path& data);
    const char* why;
  };
  const Case cases[] = {
      {"dangling link", [](const fs::path& d) { fs::create_symlink(d / "ailleurs", d / "brivane.lock"); },
       "c'est un lien symbolique"},
      {"folder", [](const fs::path& d) { fs::create_directory(d / "brivane.lock"); }, "c'est un dossier"},
      {"link to a folder", [](const fs::path& d) {
         fs::create_directory(d / "dossier");
         fs::create_symlink(d / "dossier", d / "brivane.lock");
       }, "c'est un lien symbolique"},
  };
  for (const auto& c : cases) {
    TempFolder home;
    const fs::path data = data_folder_of(home.path());
    write_file(data / "show.json", show_of(2));
    c.make(data);
    const auto before = folder_state(home.path());
    ProgramRun run(home.path());
    if (run.wait_for_address()) {
      ADD_FAILURE() << c.name << ": started without its lock";
      run.stop_with(SIGKILL);
      continue;
    }
    EXPECT_EQ(run.wait_exit(), 1) << c.name;
    const std::string said = run.error_text();
    EXPECT_NE(said.find("Brivane DMX ne peut pas verrouiller son dossier de données : le fichier " +
                        (data / "brivane.lock").string() + " ne peut pas servir de verrou (" + c.why + ")"),
              std::string::npos)
        << c.name << ": " << said;
    EXPECT_NE(said.find("Remplace-le par un fichier ordinaire que tu peux modifier, ou supprime-le"), std::string::npos)
        << said;
    EXPECT_EQ(folder_state(home.path()), before) << c.name;
  }
}

// A page that goes on calling through the stop, as its status poll does,
// does not hold it: the stop ends with code 0 and the edit before it is kept.
TEST(ProgramStop, APageThatKeepsPollingDoesNotHoldTheStop) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  TempFolder home;
  ProgramRun run(home.path());
  ASSERT_TRUE(run.wait_for_address());
  auto page = run.page();
  ASSERT_TRUE(page.ready());
  page.call(1, "set_show", set_show_args("Relevé en cours"));
  ASSERT_EQ(page.read(), R"({"id":1,"value":null})");
  std::atomic<bool> ended{false};
  std::thread poll([&] {
    try {
      for (std::uint32_t id = 2; !ended; ++id) {
        page.call(id, "get_status", "{}");
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    } catch (const std::exception&) {
      // The program has ended its socket.
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(run.pid(), SIGTERM);
  const int code = run.wait_exit_within(std::chrono::seconds(30));
  ended = true;
  poll.join();
  EXPECT_EQ(code, 0) << run.error_text();
  EXPECT_EQ(written_show(home.path()).first, "Relevé en cours");
}

// A stop at any moment of the start ends the run with code 0, even sent
// before the program's first instruction (blocked until it is ready), and
// leaves the data folder to the next run.
TEST(ProgramStart, AStopAtAnyMomentOfTheStartEndsWithCodeZero) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  TempFolder home;
  std::vector<std::string> failures;
  int before_main = 0;
  for (int delay = 0; delay <= 150; delay += 10) {
    for (bool blocked : {true, false}) {
      ProgramRun run(home.path(), {.stop_signals_blocked = blocked});
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      // Not blocked, a stop that comes while the system still loads the
      // program's libraries (before any of its code runs) ends it by the
      // signal: none of its code could have caught it.
      const bool caught = blocked || stop_is_caught(run.pid());
      ::kill(run.pid(), SIGTERM);
      const int code = run.wait_exit_within(std::chrono::seconds(15));
      if (!caught && code == 128 + SIGTERM) {
        ++before_main;
        continue;
      }
      if (code != 0)
        failures.push_back(std::to_string(delay) + " ms" + (blocked ? " (bloqué)" : "") + " : " +
                           (code == -2 ? "ne s'arrête pas" : std::to_string(code)) + " " + run.error_text());
    }
  }
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  std::printf("arrêts avant le premier code du programme : %d sur 16\n", before_main);
  // Nothing left held: the next run starts and stops as usual.
  ProgramRun next(home.path());
  ASSERT_TRUE(next.wait_for_address()) << next.error_text();
  EXPECT_EQ(next.stop_with(SIGTERM), 0);
}

// A large edit written to the page's socket, and the stop sent as soon as
// its bytes are: it is read, handled and answered, then written, and so is
// a small edit sent behind it.
TEST(ProgramStop, ALargeEditSentJustBeforeAStopIsHandledAndAnsweredFirst) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  constexpr int kFixtures = 50000;
  const std::string large = large_set_show_args("Grand plan", kFixtures);
  for (bool small_behind : {false, true}) {
    SCOPED_TRACE(small_behind ? "une petite retouche derrière" : "seule");
    TempFolder home;
    ProgramRun run(home.path());
    ASSERT_TRUE(run.wait_for_address());
    auto page = run.page();
    ASSERT_TRUE(page.ready());
    page.call(1, "set_show", large);
    if (small_behind) page.call(2, "set_show", set_show_args("Retouche finale"));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(run.pid(), SIGTERM);
    const int code = run.wait_exit_within(std::chrono::seconds(60));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    std::printf("set_show de %d appareils (%zu octets) : arrêt en %lld ms\n", kFixtures, large.size(),
                static_cast<long long>(took.count()));
    EXPECT_EQ(code, 0) << run.error_text();
    const auto replies = replies_of(page);
    EXPECT_EQ(replies.count(1) ? replies.at(1) : "", R"({"id":1,"value":null})");
    if (small_behind) {
      EXPECT_EQ(replies.count(2) ? replies.at(2) : "", R"({"id":2,"value":null})");
      EXPECT_EQ(written_show(home.path()), std::make_pair(std::string("Retouche finale"), std::size_t{1}));
    } else {
      EXPECT_EQ(written_show(home.path()), std::make_pair(std::string("Grand plan"), std::size_t{kFixtures}));
    }
  }
}

// A call whose bytes keep coming is waited for, past every usual limit of
// the stop; one whose bytes stop coming is dropped, said on the log, and
// the program ends with a code other than 0. The calls before it are kept.
TEST(ProgramStop, ACallStillArrivingIsWaitedForAndOneCutShortEndsTheRunWithAnError) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  for (bool keeps_coming : {true, false}) {
    SCOPED_TRACE(keeps_coming ? "arrive encore" : "s'arrête en chemin");
    TempFolder home;
    ProgramRun run(home.path());
    ASSERT_TRUE(run.wait_for_address());
    auto page = run.page();
    ASSERT_TRUE(page.ready());
    page.call(1, "set_show", set_show_args("Avant"));
    ASSERT_EQ(page.read(), R"({"id":1,"value":null})");
    const std::string call = R"({"id":2,"cmd":"set_show","args":)" + set_show_args("Arrivée lente") + "}";
    const std::size_t part = call.size() / 8;
    page.send_fragment(call.substr(0, part), false);
    ::kill(run.pid(), SIGTERM);
    if (keeps_coming) {
      // A fragment every 400 ms: 3 s in all, longer than the stop waits for a quiet page.
      for (std::size_t at = part; at < call.size(); at += part) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const bool last = at + part >= call.size();
        page.send_fragment(call.substr(at, last ? std::string::npos : part), last);
      }
    }
    const int code = run.wait_exit_within(std::chrono::seconds(60));
    const std::string said = run.error_text();
    if (keeps_coming) {
      EXPECT_EQ(code, 0) << said;
      EXPECT_EQ(page.read(), R"({"id":2,"value":null})");
      EXPECT_EQ(written_show(home.path()).first, "Arrivée lente");
    } else {
      EXPECT_EQ(code, 3) << said;
      EXPECT_NE(said.find("Brivane DMX : arrêt : un appel reçu en partie (" + std::to_string(part) +
                          " octets) n'a pas été traité : plus rien n'arrivait depuis 2 s"),
                std::string::npos)
          << said;
      EXPECT_EQ(written_show(home.path()).first, "Avant");
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Idle connections beyond the host's cap of 4,096, or up to the program's
// descriptor limit, do not keep the page out: the oldest one without the
// key makes room, and a page that gave the key stays whatever comes after.
TEST(ProgramPage, IdleConnectionsBeyondTheCapLeaveThePageItsPlace) {
  if (!have_program()) GTEST_SKIP() << "no program built";
  struct Case {
    const char* name;
    int idle;                 // held before the page connects, then as many again
    rlim_t program_limit;     // the program's descriptors, lowered once it serves (0: as it set them)
  };
  const Case cases[] = {{"au plafond", 4400, 0}, {"à la limite de descripteurs", 600, 256}};
  rlimit r{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &r), 0);
  if (r.rlim_max < 2 * 4400 + 100) GTEST_SKIP() << "descriptor limit too low: " << r.rlim_max;
  const rlimit before = r;
  r.rlim_cur = r.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &r), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sanitizers' runtime opens a pipe to check the memory behind each
    // virtual call; at the descriptor limit that check fails and stops the
    // program. The plain build tries the limit.
    if (c.program_limit && kSanitized) continue;
    TempFolder home;
    ProgramRun run(home.path());
    ASSERT_TRUE(run.wait_for_address());
    if (c.program_limit) {
      const rlimit low{c.program_limit, c.program_limit};
      ASSERT_EQ(::prlimit(run.pid(), RLIMIT_NOFILE, &low, nullptr), 0);
    }
    const std::uint16_t port = run.port();
    std::vector<int> held;
    auto hold = [&](int count) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << i;
      }
    };
    hold(c.idle);
    // Connected while the others are held (each new one makes room for itself).
    try {
      auto page = run.page();
      EXPECT_TRUE(page.ready());
      hold(c.idle);
      page.call(1, "show_file_status", "{}");
      const auto reply = page.read();
      ASSERT_TRUE(reply);
      EXPECT_NE(reply->find(R"("id":1)"), std::string::npos) << *reply;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "la page ne peut pas se connecter : " << e.what();
    }
    for (int fd : held) ::close(fd);
    EXPECT_EQ(run.stop_with(SIGTERM), 0) << run.error_text();
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
}

// ---- The page's live feed

namespace {

// A page's socket with the events it was sent kept aside.
struct Feed {
  ProgramRun::Page page;
  std::vector<std::pair<std::chrono::steady_clock::time_point, json::Json>> notices;
  std::uint32_t next_id = 100;

  explicit Feed(const ProgramRun& run) : page(run.page()) { page.limit_reads(20); }
  // The reply to a call made now; the notices before it are kept.
  json::Json call(const std::string& cmd, const std::string& args = "{}") {
    const std::uint32_t id = next_id++;
    page.call(id, cmd, args);
    while (auto m = page.read()) {
      auto j = json::parse(*m).value();
      if (j.contains("event")) {
        notices.emplace_back(std::chrono::steady_clock::now(), j["event"]["payload"]);
        continue;
      }
      if (j["id"] == id) return j;
    }
    return json::Json("fermé");
  }
  // The next notice (kept), waiting for it if none came yet; null when none comes.
  json::Json notice() {
    while (auto m = page.read()) {
      auto j = json::parse(*m).value();
      if (!j.contains("event")) continue;
      notices.emplace_back(std::chrono::steady_clock::now(), j["event"]["payload"]);
      return notices.back().second;
    }
    return json::Json();
  }
  // Until a notice whose version `which` passed `than`.
  json::Json notice_past(const char* which, std::uint64_t than) {
    for (std::size_t i = 0; i < notices.size(); ++i)
      if (notices[i].second[which].get<std::uint64_t>() > than) return notices[i].second;
    while (true) {
      json::Json n = notice();
      if (n.is_null() || n[which].get<std::uint64_t>() > than) return n;
    }
  }
  // Waits until `quiet` goes by with no notice; the notices until then.
  std::size_t settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) {
    const std::size_t before = notices.size();
    for (int i = 0; i < 40; ++i) {
      const std::size_t seen = notices.size();
      std::this_thread::sleep_for(quiet);
      call("plugin:app|version");
      if (notices.size() == seen) break;
    }
    return notices.size() - before;
  }
  std::uint64_t last(const char* which) const { return notices.back().second[which].get<std::uint64_t>(); }
  // The show of one fading dimmer sent, then the notices listened for: the first one.
  json::Json listening();
};

std::string fading_show_args() {
  return R"({"show":{"version":1,"name":"Flux","fixtures":[{"id":1}],"scenes":[]},"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer","intensity":true,"fade":true},{"attr":"red"}]}],"executors":[],"aim":{"fixtures":[],"points":[]}})";
}

json::Json Feed::listening() {
  EXPECT_TRUE(call("set_show", fading_show_args()).contains("value"));
  EXPECT_TRUE(call("plugin:event|listen", R"({"event":"live-changed","handler":1})").contains("value"));
  return notice();
}

// The real program with a page's socket open.
class ProgramLiveFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_program()) GTEST_SKIP() << "no program built";
    run_.emplace(home_.path());
    ASSERT_TRUE(run_->wait_for_address());
    feed_.emplace(*run_);
    ASSERT_TRUE(feed_->page.ready());
  }
  TempFolder home_;
  std::optional<ProgramRun> run_;
  std::optional<Feed> feed_;
};

}  // namespace

TEST_F(ProgramLiveFeed, NoticesFollowTheChangesAndNothingComesWhileNothingChanges) {
  ProgramRun& run = *run_;
  Feed& feed = *feed_;
  const json::Json first = feed.listening();  // one at once
  ASSERT_TRUE(first.is_object()) << "no notice when the page listens";
  EXPECT_GE(first["status"].get<std::uint64_t>(), 1u);
  EXPECT_GE(first["output"].get<std::uint64_t>(), 1u);
  feed.settle();

  // Nothing changes: not one notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::size_t idle_from = feed.notices.size();
  feed.call("plugin:app|version");
  EXPECT_EQ(feed.notices.size(), idle_from) << "a notice while nothing changed";
  // The notice carries the versions the answers give.
  const std::uint64_t s0 = feed.last("status"), o0 = feed.last("output");
  EXPECT_EQ(feed.call("get_status")["value"]["version"], s0);
  EXPECT_EQ(feed.call("get_output", R"({"since":0})")["value"]["version"], o0);

  // A value set: the output moves, and the answer since the held version says what changed.
  feed.call("set_values", R"({"changes":[{"fixture":1,"attr":"red","value":40000}]})");
  const json::Json moved = feed.notice_past("output", o0);
  ASSERT_TRUE(moved.is_object());
  const std::uint64_t o1 = moved["output"].get<std::uint64_t>();
  const json::Json delta = feed.call("get_output", R"({"since":)" + std::to_string(o0) + "}")["value"];
  EXPECT_EQ(delta, json::parse(R"({"version":)" + std::to_string(o1) + R"(,"changed":{"1.red":40000},"gone":[]})").value());
  feed.settle();

  // The master: the status moves, not the output (the map is the values before it).
  feed.call("set_master", R"({"value":0.5})");
  const json::Json status_moved = feed.notice_past("status", s0);
  ASSERT_TRUE(status_moved.is_object());
  feed.settle();
  EXPECT_EQ(feed.last("output"), o1);
  EXPECT_EQ(feed.call("get_output", R"({"since":)" + std::to_string(o1) + "}")["value"]["unchanged"], true);

  // A new layout: the whole map.
  feed.call("set_show", set_show_args("Autre"));
  const json::Json relaid = feed.notice_past("output", o1);
  ASSERT_TRUE(relaid.is_object());
  feed.settle();
  const json::Json whole = feed.call("get_output", R"({"since":)" + std::to_string(o1) + "}")["value"];
  EXPECT_EQ(whole["values"], json::parse(R"({"1.dimmer":0})").value()) << whole.dump();
  EXPECT_EQ(run.stop_with(SIGTERM), 0);
}

// A fade at the frame rate: the notices are spaced by 40 ms at least, the
// last carries the final versions, and the answers then agree with it.
TEST_F(ProgramLiveFeed, AFadeIsNoticedAtMostEvery40Ms) {
  ProgramRun& run = *run_;
  Feed& feed = *feed_;
  ASSERT_TRUE(feed.listening().is_object());
  feed.settle();
  const std::uint64_t o0 = feed.last("output");
  feed.call("set_masters", R"({"masters":{"speed":1,"size":1,"phase":0,"fade":1.5}})");
  const std::size_t from = feed.notices.size();
  const auto begun = std::chrono::steady_clock::now();
  feed.call("set_values", R"({"changes":[{"fixture":1,"attr":"dimmer","value":65535}]})");
  feed.settle();
  const std::size_t count = feed.notices.size() - from;
  const auto span = feed.notices.back().first - begun;
  // At 40 frames a second the output moves about 60 times over the fade.
  EXPECT_GE(count, 5u) << "the fade is seen moving";
  EXPECT_LE(count, static_cast<std::size_t>(span / std::chrono::milliseconds(40)) + 2)
      << "over " << std::chrono::duration_cast<std::chrono::milliseconds>(span).count() << " ms";
  EXPECT_GT(feed.last("output"), o0 + 5);
  const json::Json end = feed.call("get_output", R"({"since":0})")["value"];
  EXPECT_EQ(end["version"], feed.last("output"));
  EXPECT_EQ(end["values"]["1.dimmer"], 65535);
  EXPECT_EQ(feed.call("get_status")["value"]["version"], feed.last("status"));
  EXPECT_EQ(run.stop_with(SIGTERM), 0);
}

namespace {

// One RGB par; a look following it takes its colour.
std::string rgb_par_show_args() {
  return R"({"show":{"version":1,"name":"Tubes","fixtures":[{"id":1}],"scenes":[]},"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer","intensity":true},{"attr":"red"},{"attr":"green"},{"attr":"blue"}]}],"executors":[],"aim":{"fixtures":[],"points":[]}})";
}

// The tube_preview bytes, the notices before them kept.
std::string tube_bytes(Feed& feed) {
  const std::uint32_t id = feed.next_id++;
  feed.page.call(id, "tube_preview", "{}");
  // A bytes reply starts with the call's number in four bytes (no text has a NUL).
  std::string number(4, '\0');
  for (int i = 0; i < 4; ++i) number[i] = static_cast<char>((id >> (8 * i)) & 0xff);
  while (auto m = feed.page.read()) {
    if (m->compare(0, 4, number) == 0) return m->substr(4);
    auto j = json::parse(*m).value();
    if (j.contains("event")) feed.notices.emplace_back(std::chrono::steady_clock::now(), j["event"]["payload"]);
  }
  return "fermé";
}

}  // namespace

// The tubes version moves when the tube colours the preview answers
// change, whatever changed them, and only then.
TEST_F(ProgramLiveFeed, TheTubesVersionMovesWhenTheTubeColoursDoAndOnlyThen) {
  ProgramRun& run = *run_;
  Feed& feed = *feed_;
  const json::Json first = feed.listening();
  ASSERT_TRUE(first.is_object());
  EXPECT_GE(first["tubes"].get<std::uint64_t>(), 1u) << "the notice carries the tubes version";
  ASSERT_TRUE(feed.call("set_show", rgb_par_show_args()).contains("value"));
  feed.settle();
  json::Json settings = feed.call("get_tubes_config")["value"];
  ASSERT_GT(settings["tubes"].size(), 0u);
  auto brightness = [&](double b) {
    settings["brightness"] = b;
    return json::dump_compact(json::Json{{"config", settings}});
  };
  const std::string followed_look =
      R"({"look":{"pattern":"solid","colors":[[255,255,255]],"motion":"still","beats":4,"size":0.5,"dir":"right","level":1,"follow":[[1]]}})";
  const std::string white_look =
      R"({"look":{"pattern":"solid","colors":[[255,255,255]],"motion":"still","beats":4,"size":0.5,"dir":"right","level":1}})";
  struct Case {
    const char* what;
    std::string command, args;
    bool moves;
  };
  const Case cases[] = {
      {"nothing", "plugin:app|version", "{}", false},
      {"colour test", "set_tube_test", R"({"test":{"type":"color","rgb":[9,8,7]}})", true},
      {"the same colour test again", "set_tube_test", R"({"test":{"type":"color","rgb":[9,8,7]}})", false},
      {"test ended", "set_tube_test", R"({"test":null})", true},
      {"look following a dark par", "set_matrix", followed_look, false},
      {"the followed par's red", "set_values", R"({"changes":[{"fixture":1,"attr":"red","value":40000}]})", true},
      {"its dimmer, which no tube follows", "set_values", R"({"changes":[{"fixture":1,"attr":"dimmer","value":30000}]})", false},
      {"tube brightness", "set_tubes_config", brightness(0.5), true},
      {"the same settings", "set_tubes_config", brightness(0.5), false},
      {"look ended", "set_matrix", R"({"look":null})", true},
      {"brightness while dark", "set_tubes_config", brightness(0.8), false},
      {"white look", "set_matrix", white_look, true},
  };
  std::uint64_t tubes = feed.last("tubes");
  std::string shown = tube_bytes(feed);
  for (const Case& c : cases) {
    const std::uint64_t output = feed.last("output");
    const json::Json r = feed.call(c.command, c.args);
    ASSERT_TRUE(r.contains("value")) << c.what << ": " << r.dump();
    if (c.moves) ASSERT_TRUE(feed.notice_past("tubes", tubes).is_object()) << c.what;
    feed.settle();
    const std::string now = tube_bytes(feed);
    if (c.moves)
      EXPECT_GT(feed.last("tubes"), tubes) << c.what;
    else
      EXPECT_EQ(feed.last("tubes"), tubes) << c.what;
    EXPECT_EQ(now != shown, c.moves) << c.what;
    if (std::string(c.what) == "its dimmer, which no tube follows") EXPECT_GT(feed.last("output"), output);
    tubes = feed.last("tubes");
    shown = now;
  }
  EXPECT_EQ(run.stop_with(SIGTERM), 0);
}
