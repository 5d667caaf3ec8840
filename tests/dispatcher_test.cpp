// The dispatcher over a real start-up in a temporary data folder: every
// command reaches its body by name, arguments are read by key and type, and
// the status report is complete.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/command_args.hpp"
#include "app/command_names.hpp"
#include "app/command_registry.hpp"
#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "app/status.hpp"
#include "engine/show_model.hpp"
#include "json/text_record.hpp"
#include "support/temp_folder.hpp"

using namespace brivane;
using brivane::test::read_file;
using brivane::test::TempFolder;
using brivane::test::write_file;

namespace {

// Gives each test its own folder, dispatcher and program state. Starting is left to the test, so
// that it can first write files into the data folder, try commands with no state, or call setup
// with other settings. Members are destroyed in reverse order, so the program state goes before
// the folder it works in.
class Shell : public ::testing::Test {
 protected:
  // Port 0 lets the system choose, so tests do not compete for the Art-Net port. USB and autosave
  // stay off, so neither a device nor a timed write disturbs what a test observes.
  void start() {
    SetupEnvironment env;
    env.data_folder = data_;
    env.start_usb = false;
    env.artnet_port = 0;
    env.start_autosave = false;
    app_ = setup(dispatcher_, env);
  }
  // Only names the data folder and points the library at the temporary folder; both must be
  // settled before setup runs.
  void SetUp() override {
    data_ = home_.path() / "data";
    ::setenv("BRIVANE_LIBRARY", (home_.path() / "lib").c_str(), 1);
  }
  void TearDown() override {
    // The Art-Net side is stopped before the members are destroyed. A test that never started the
    // program has no state here, hence the check.
    if (app_) app_->artnet.stop_and_join();
    ::unsetenv("BRIVANE_LIBRARY");
  }
  // The raw route: it judges nothing and returns values and errors alike.
  CommandResult call(std::string_view name, std::string_view args = "{}") {
    return dispatcher_.invoke(name, args);
  }
  // For calls that must succeed. A failure is recorded with the command's name and its text, but
  // the test goes on with whatever could be parsed.
  json::Json value(std::string_view name, std::string_view args = "{}") {
    auto r = call(name, args);
    EXPECT_EQ(r.kind, CommandResult::Kind::Value) << name << ": " << r.body;
    // A body that is not JSON becomes a null value, so callers can still index or compare without
    // a crash.
    return json::parse(r.body).value_or(json::Json());
  }
  // The counterpart of value(): the call must fail, and the body is returned as plain text, since
  // errors are not parsed as JSON.
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto r = call(name, args);
    EXPECT_EQ(r.kind, CommandResult::Kind::Error) << name << ": " << r.body;
    return r.body;
  }

  TempFolder home_;
  std::filesystem::path data_;
  Dispatcher dispatcher_;
  std::shared_ptr<AppState> app_;
};

}  // namespace

TEST_F(Shell, EveryCommandReachesItsBody) {
  start();
  for (const CommandSpec& spec : command_table()) {
    const std::string& name = spec.name;
    if (spec.own_task) continue;  // dialogs and downloads, tested on their own
    // Most commands lack arguments here and may answer with an error. Only the texts that mean no
    // body was reached count as failures.
    auto r = call(name, "{}");
    EXPECT_EQ(r.body.find("not found"), std::string::npos) << name;
    EXPECT_EQ(r.body.find("indisponible"), std::string::npos) << name;
  }
  // An unknown name is echoed exactly as given, so the trailing space of the second call leaves
  // two spaces in its answer.
  EXPECT_EQ(error("Get_status"), "Command Get_status not found");
  EXPECT_EQ(error("get_status "), "Command get_status  not found");
}

// The page's client shows these texts as they stand: every command of the
// table, called without its arguments, names its first required key.
TEST_F(Shell, MissingArgumentTextsFollowTheCommandTable) {
  start();
  const char* source = std::getenv("BRIVANE_SOURCE_DIR");
  // The test fails without this variable instead of being skipped, so a run cannot pass without
  // reading the table.
  ASSERT_NE(source, nullptr);
  auto table = json::parse(read_file(std::filesystem::path(source) / "src/app/command_table.json"));
  ASSERT_TRUE(table);
  std::size_t checked = 0;
  for (const auto& c : (*table)["commands"]) {
    const std::string name = c["name"].get<std::string>();
    std::string first_required;
    // Arguments marked "null" may be left out. The first one without the mark is the key to be
    // named, so the order of "args" in the table is part of what is checked.
    for (const auto& a : c["args"])
      if (!a.value("null", false)) {
        first_required = a["key"].get<std::string>();
        break;
      }
    if (first_required.empty()) continue;  // runs with no arguments
    // Commands with their own task are not skipped here: with a required key missing, the call has
    // to end in this error and not open a dialog or start a download.
    EXPECT_EQ(error(name, "{}"), "command " + name + " missing required key " + first_required);
    ++checked;
  }
  EXPECT_GT(checked, 30u);  // the table was read
  for (const char* unknown : {"nope", "set_bpm2", "plugin:nope|x"})
    EXPECT_EQ(error(unknown), std::string("Command ") + unknown + " not found");
}

TEST_F(Shell, StateNotManagedBeforeSetup) {
  // start() is not called, so the dispatcher has no program state to hand to a body.
  EXPECT_NE(error("get_status").find("state not managed"), std::string::npos);
  // These four need no state.
  for (const char* name : {"usb_ports", "network_interfaces"})
    EXPECT_EQ(call(name).kind, CommandResult::Kind::Value) << name;
  // choose_show_path reads `save` before it looks the state up, then `name`.
  EXPECT_EQ(error("choose_show_path", R"({"save":"oui"})").rfind("invalid args `save`", 0), 0u);
  // `name` has the wrong type here, yet the state error is the one reported.
  EXPECT_NE(error("choose_show_path", R"({"save":true,"name":5})").find("state not managed"), std::string::npos);
}

TEST_F(Shell, ArgumentTypes) {
  start();
  struct Case {
    const char* command;
    const char* args;
    const char* expect;  // start of the argument error, or nullptr when the arguments are accepted
  };
  // Integers are checked for range and written form: 256 is past a u8, 65536 past a u16, and 1.5
  // or "1" are not integers at all. Null stands for an optional argument left out, as for `look`,
  // `limit` and `since`.
  const Case cases[] = {
      {"exec_go", R"({"id":256})", "invalid args `id` for command `exec_go`"},
      {"exec_go", R"({"id":-1})", "invalid args `id` for command `exec_go`"},
      {"exec_go", R"({"id":1.5})", "invalid args `id` for command `exec_go`"},
      {"exec_go", R"({"id":"1"})", "invalid args `id` for command `exec_go`"},
      {"exec_go", R"({})", "command exec_go missing required key id"},
      {"exec_go", R"({"id":1})", nullptr},
      {"exec_goto", R"({"id":1})", "command exec_goto missing required key index"},
      {"set_master", R"({"value":1})", nullptr},
      {"set_matrix", R"({"look":null})", nullptr},
      {"set_matrix", R"({})", nullptr},
      {"set_test", R"({"nodeId":"tubes"})", nullptr},
      {"set_test", R"({"nodeId":"tubes","pattern":"blue"})", "invalid args `pattern` for command `set_test`"},
      {"set_test", R"({"nodeId":"tubes","pattern":{"rgb":null}})", nullptr},
      {"library_search", R"({"query":"x","limit":null,"kinds":null})", nullptr},
      {"pulse_attr", R"({"fixtures":[1],"attr":"dimmer","value":65536,"ms":10})", "invalid args `value`"},
      {"set_show", R"({"show":{},"fixtures":[],"executors":[]})", "command set_show missing required key aim"},
      {"get_status", R"([1])", "invalid args for command `get_status`"},
      {"get_output", R"({"since":-1})", "invalid args `since` for command `get_output`"},
      {"get_output", R"({"since":1.5})", "invalid args `since` for command `get_output`"},
      {"get_output", R"({"since":"3"})", "invalid args `since` for command `get_output`"},
      {"get_output", R"({"since":true})", "invalid args `since` for command `get_output`"},
      {"get_output", R"({"since":[1]})", "invalid args `since` for command `get_output`"},
      {"get_output", R"({"since":null})", nullptr},
      {"get_output", R"({"since":0})", nullptr},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    // Acceptance concerns the arguments only; the body may still refuse for a reason of its own,
    // such as an executor that does not exist.
    if (!c.expect) {
      EXPECT_EQ(r.body.find("invalid args"), std::string::npos) << c.command << " " << c.args << ": " << r.body;
    } else {
      EXPECT_EQ(r.kind, CommandResult::Kind::Error) << c.command << " " << c.args;
      // rfind with position 0 can only match at the very start, so this is a test for a prefix.
      EXPECT_EQ(r.body.rfind(c.expect, 0), 0u) << c.command << " " << c.args << ": " << r.body;
    }
  }
}

TEST_F(Shell, EveryBodyRunsWithValidArguments) {
  start();
  // The smallest show used here, inserted as raw JSON text into the commands that carry a
  // document.
  const std::string show = R"({"version":1,"fixtures":[]})";
  const std::string tubes = R"({"nodeId":"tubes","brightness":1,"colorOrder":"RGB","gamma":1,"pxPerUniverse":170,"generator":{"count":1,"led":10,"order":"leftToRight","dir":"up","extraCount":0,"extraLed":10,"extraDir":"up","addressing":"continuous","universe":0,"address":1},"tubes":[]})";
  // Only the arguments are looked up here. Calls are made in the order of command_table(), so the
  // order of these rows has no effect, and a command that needs an earlier one may answer with its
  // own error.
  const std::map<std::string, std::string> valid = {
      {"set_bpm", R"({"bpm":128})"},
      {"exec_go", R"({"id":1})"},
      {"set_test", R"({"nodeId":"tubes","pattern":"white"})"},
      {"get_show", "{}"},
      {"set_show", R"({"show":)" + show + R"(,"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer"}]}],"executors":[{"id":1,"priority":0,"cues":[]}],"aim":{"fixtures":[],"points":[]}})"},
      {"exec_cue", R"({"id":1,"index":0})"},
      {"usb_ports", "{}"},
      {"get_plans", "{}"},
      {"set_plans", R"({"plans":[]})"},
      {"exec_back", R"({"id":1})"},
      {"exec_goto", R"({"id":1,"index":0})"},
      {"exec_swap", R"({"a":1,"b":2})"},
      {"get_status", "{}"},
      {"set_master", R"({"value":0.5})"},
      {"set_values", R"({"changes":[{"fixture":1,"attr":"dimmer","value":100}]})"},
      {"pulse_attr", R"({"fixtures":[1],"attr":"dimmer","value":65535,"ms":100})"},
      {"get_output", "{}"},
      {"set_points", R"({"points":[{"id":1,"x":2,"y":3}]})"},
      {"set_frozen", R"({"frozen":false})"},
      {"set_matrix", R"({"look":null})"},
      {"exec_level", R"({"id":1,"level":0.5})"},
      {"exec_flash", R"({"id":1,"on":false})"},
      {"check_tubes", R"({"config":)" + tubes + "}"},
      {"set_effects", R"({"effects":[{"kind":"circle","size":1,"beats":4,"colors":[],"fixtures":[1]}]})"},
      {"set_masters", R"({"masters":{"speed":1,"size":1,"phase":0,"fade":0}})"},
      {"backup_show", R"({"reason":"manual"})"},
      {"set_blackout", R"({"on":false})"},
      {"artnet_nodes", "{}"},
      {"tube_preview", "{}"},
      {"clear_values", R"({"fixtures":[1]})"},
      {"exec_release", R"({"id":1})"},
      {"recent_shows", "{}"},
      {"list_backups", "{}"},
      {"set_tube_test", R"({"test":{"type":"color","rgb":[255,0,0]}})"},
      {"save_template", R"({"name":"Base","show":)" + show + "}"},
      {"load_template", R"({"name":"Base"})"},
      {"damaged_files", "{}"},
      {"generate_tubes", R"({"generator":{"count":2,"led":10,"order":"leftToRight","dir":"up","extraCount":0,"extraLed":10,"extraDir":"up","addressing":"continuous","universe":0,"address":1},"pxPerUniverse":170})"},
      {"save_show_file", R"({"path":")" + (home_.path() / "Gala").string() + R"(","show":)" + show + "}"},
      {"open_show_file", R"({"path":")" + (home_.path() / "Gala.brivane").string() + R"("})"},
      {"list_templates", "{}"},
      {"restore_backup", R"({"id":"none"})"},
      {"library_status", "{}"},
      {"library_search", R"({"query":"par","kinds":null,"limit":5})"},
      {"artnet_discover", "{}"},
      {"mark_show_clean", R"({"show":)" + show + "}"},
      {"delete_template", R"({"name":"Base"})"},
      {"library_profile", R"({"id":"x"})"},
      {"get_tubes_config", "{}"},
      {"set_tubes_config", R"({"config":)" + tubes + "}"},
      {"show_file_status", "{}"},
      {"forget_show_file", "{}"},
      {"list_show_folder", R"({"folder":")" + home_.path().string() + R"(","name":"Gala"})"},
      {"get_artnet_config", "{}"},
      {"set_artnet_config", R"({"config":{"fps":40,"nodes":[],"usb":{"enabled":false,"port":"","kind":"auto","universe":1}}})"},
      {"network_interfaces", "{}"},
      {"clear_recent_shows", "{}"},
  };
  for (const CommandSpec& spec : command_table()) {
    if (spec.own_task) continue;  // dialogs and downloads, tested on their own
    auto it = valid.find(spec.name);
    // A command added to the table without a row above fails here, so the list has to be kept up
    // with the table.
    if (it == valid.end()) {
      ADD_FAILURE() << "no valid arguments for " << spec.name;
      continue;
    }
    // All calls share one running program, so what one command leaves behind is what the next one
    // finds.
    auto r = call(spec.name, it->second);
    // The body ran: any failure is its own French text, never an argument or state error.
    EXPECT_EQ(r.body.find("invalid args"), std::string::npos) << spec.name << ": " << r.body;
    EXPECT_EQ(r.body.find("state not managed"), std::string::npos) << spec.name << ": " << r.body;
  }
  // The effects of a few, read back.
  EXPECT_EQ(value("get_show")["version"], 1);
  EXPECT_EQ(value("get_tubes_config")["tubes"].size(), 0u);
  {
    // The running frame loop uses the same engine, so it is read under its mutex. The braces
    // release it before the outputs are locked.
    std::lock_guard lock(app_->engine->mutex);
    EXPECT_EQ(app_->engine->engine.bpm, 128.0f);
    EXPECT_EQ(app_->engine->engine.master, 0.5f);
  }
  std::lock_guard lock(app_->outputs->mutex);
  EXPECT_TRUE(app_->outputs->state.tubes.test.has_value());
}

TEST_F(Shell, SetValuesWholeOrNothing) {
  start();
  // One fixture with a dimmer at universe 1, address 1, for the changes to refer to.
  value("set_show", R"({"show":{},"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer"}]}],"executors":[],"aim":{"fixtures":[],"points":[]}})");
  // The second change lacks its attribute. The first is sound, but must not be stored either, as
  // the empty map below shows.
  error("set_values", R"({"changes":[{"fixture":1,"attr":"dimmer","value":100},{"fixture":1,"value":5}]})");
  {
    std::lock_guard lock(app_->engine->mutex);
    EXPECT_TRUE(app_->engine->engine.values.empty());
  }
  // The short form of a change: fixture, attribute, value in that order.
  value("set_values", R"({"changes":[[1,"dimmer",100]]})");
  {
    std::lock_guard lock(app_->engine->mutex);
    EXPECT_EQ(app_->engine->engine.values.size(), 1u);
  }
  // An explicit null removes the value, while leaving the third place out is an error. The map is
  // therefore empty because of the null, and the refused call adds nothing.
  value("set_values", R"({"changes":[[1,"dimmer",null]]})");
  error("set_values", R"({"changes":[[1,"dimmer"]]})");
  std::lock_guard lock(app_->engine->mutex);
  EXPECT_TRUE(app_->engine->engine.values.empty());
}

TEST_F(Shell, ClearValuesWithoutAListClearsTheProgrammer) {
  start();
  value("set_show", R"({"show":{},"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer"}]},{"id":2,"universe":1,"address":2,"channels":[{"attr":"dimmer"}]}],"executors":[],"aim":{"fixtures":[],"points":[]}})");
  const char* fill = R"({"changes":[[1,"dimmer",100],[2,"dimmer",200]]})";
  // The number is how many of the two values remain. Null or no list clears both, [1] leaves the
  // one of fixture 2, and an empty list names no fixture and so clears nothing.
  const std::pair<const char*, std::size_t> cases[] = {
      {R"({"fixtures":null})", 0}, {R"({})", 0}, {R"({"fixtures":[1]})", 1}, {R"({"fixtures":[]})", 2}};
  for (const auto& [args, left] : cases) {
    // Both values and the effect are put back for each case, since the case before may have
    // removed them.
    value("set_values", fill);
    value("set_effects", R"({"effects":[{"kind":"circle","size":1,"beats":4,"colors":[],"fixtures":[1,2]}]})");
    value("clear_values", args);
    // Declared last in the loop body, so the lock is gone before the next turn calls a command.
    std::lock_guard lock(app_->engine->mutex);
    EXPECT_EQ(app_->engine->engine.values.size(), left) << args;
    // Effects go only when everything is cleared. Clearing fixture 1 keeps the effect, although
    // the effect lists that fixture.
    EXPECT_EQ(app_->engine->engine.effects.empty(), left == 0) << args;
  }
  error("clear_values", R"({"fixtures":"1"})");
}

TEST_F(Shell, BpmIsClamped) {
  start();
  // The tempo is held between 20 and 400: 10 is raised, 1000 is lowered, and values inside pass
  // unchanged, fractions included.
  const std::pair<const char*, float> cases[] = {{"10", 20.0f}, {"1000", 400.0f}, {"120.5", 120.5f}, {"90", 90.0f}};
  for (const auto& [text, bpm] : cases) {
    value("set_bpm", std::string(R"({"bpm":)") + text + "}");
    std::lock_guard lock(app_->engine->mutex);
    EXPECT_EQ(app_->engine->engine.bpm, bpm) << text;
  }
}

TEST_F(Shell, StatusOfAFreshStart) {
  start();
  auto s = value("get_status");
  std::vector<std::string> keys;
  // The text itself is needed as well, because the parsed object does not keep the order in which
  // the keys were sent.
  auto r = call("get_status");
  // Keys in their fixed order.
  std::size_t at = 0;
  for (const char* key : {"\"master\":", "\"blackout\":", "\"artnetBound\":", "\"artnetOk\":", "\"nodes\":",
                          "\"usb\":", "\"tests\":", "\"tubeTest\":", "\"executors\":", "\"frozen\":", "\"file\":",
                          "\"version\":"}) {
    // Each search starts where the previous key was found, so a key that comes earlier than it
    // should is not found.
    auto pos = r.body.find(key, at);
    ASSERT_NE(pos, std::string::npos) << key << " in " << r.body;
    at = pos;
  }
  EXPECT_EQ(s["master"], 1.0);
  // A socket is open, so artnetOk is true; it is on a port of the system's choice, so artnetBound
  // is false. The master must be written as 1.0, not 1.
  EXPECT_EQ(r.body.rfind(R"({"master":1.0,"blackout":false,"artnetBound":false,"artnetOk":true,)", 0), 0u) << r.body;
  // The parsed object is written back with its keys sorted, so this is not the order of the status
  // text.
  EXPECT_EQ(s["usb"].dump(), R"({"fps":0.0,"kind":null,"message":"Désactivé","port":null,"state":"off"})");
  EXPECT_EQ(s["tests"], json::Json::array());
  EXPECT_TRUE(s["tubeTest"].is_null());
  // Ten executors are listed although no show was loaded; an idle one has null cues and a progress
  // of 1.0.
  ASSERT_EQ(s["executors"].size(), 10u);
  EXPECT_NE(r.body.find(R"({"id":1,"current":null,"next":null,"progress":1.0,"active":false,"level":0.0,"out":0.0})"),
            std::string::npos);
  EXPECT_EQ(s["file"].dump(), R"({"dirty":false,"fileName":null,"path":null,"savedAt":null})");

  value("set_test", R"({"nodeId":"tubes","pattern":"rgb"})");
  value("set_blackout", R"({"on":true})");
  s = value("get_status");
  // A test is a pair of node and pattern, not an object with keys.
  EXPECT_EQ(s["tests"].dump(), R"([["tubes","rgb"]])");
  EXPECT_EQ(s["blackout"], true);
}

// The status version moves when the answer would differ, and only then.
TEST_F(Shell, TheStatusVersionMovesOnlyWhenTheStatusDoes) {
  start();
  auto version = [&] { return value("get_status")["version"].get<std::uint64_t>(); };
  // Once the frame loop's first frames have published the nodes' statuses.
  std::uint64_t v = version();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::exchange(v, version()) == v) break;
  }
  struct Case {
    const char* command;
    const char* args;
    bool moves;
  };
  // The order matters, as each row starts from what the rows before it left. Setting the master to
  // 0.5 moves the version once and repeating it does not. The second mark_show_clean has other
  // content, but the show stays dirty, so the status is the same. -0.0 equals the 0 already set.
  const Case cases[] = {
      {"set_master", R"({"value":0.5})", true},
      {"set_master", R"({"value":0.5})", false},
      {"get_output", R"({"since":0})", false},
      {"set_blackout", R"({"on":true})", true},
      {"set_values", R"({"changes":[]})", false},
      {"set_test", R"({"nodeId":"tubes","pattern":"rgb"})", true},
      {"set_frozen", R"({"frozen":true})", true},
      {"set_frozen", R"({"frozen":true})", false},
      {"exec_level", R"({"id":1,"level":0.5})", true},
      {"exec_level", R"({"id":1,"level":0.5})", false},
      {"mark_show_clean", R"({"show":{"fixtures":[1]}})", true},
      {"mark_show_clean", R"({"show":{"fixtures":[2]}})", false},
      {"set_master", R"({"value":0})", true},
      {"set_master", R"({"value":-0.0})", false},
      {"set_master", R"({"value":0})", false},
  };
  // Asked by the live watch first, then by get_status: both see the move.
  std::uint64_t now = v;
  for (const Case& c : cases) {
    call(c.command, c.args);
    // This settles the version first, so the get_status after it must report the same number and
    // not count the change twice.
    const std::uint64_t watched = settle_status_version(*app_);
    const std::uint64_t after = version();
    // A move is exactly one step, whatever the command changed.
    EXPECT_EQ(watched, now + (c.moves ? 1 : 0)) << c.command << " " << c.args;
    EXPECT_EQ(after, watched) << c.command << " " << c.args;
    // Continues from the number seen, so one wrong step does not fail the rows after it.
    now = after;
  }
}

// The status is written again only in the pieces whose inputs moved (what
// comes before the executors, each executor, what follows them): after each
// change the text is the one written whole, whoever wrote the last one.
TEST_F(Shell, TheStatusWrittenFromKeptPiecesIsTheWholeText) {
  start();
  // TearDown calls this again, so it has to accept a second call.
  app_->artnet.stop_and_join();  // no frame moves anything meanwhile
  struct Step {
    const char* command;
    const char* args;
  };
  // The steps touch each kind of piece: master, test and blackout stand before the executors,
  // frozen and the file after them, and executors 3 and 10 are one in the middle and the last.
  const Step steps[] = {
      {"get_status", "{}"},
      {"set_master", R"({"value":0.25})"},
      {"exec_level", R"({"id":3,"level":0.5})"},
      {"exec_go", R"({"id":10})"},
      {"exec_level", R"({"id":10,"level":1})"},
      {"set_frozen", R"({"frozen":true})"},
      {"mark_show_clean", R"({"show":{"fixtures":[1]}})"},
      {"set_test", R"({"nodeId":"tubes","pattern":"rgb"})"},
      {"set_blackout", R"({"on":true})"},
      {"exec_level", R"({"id":3,"level":0})"},
  };
  bool watched = false;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    call(s.command, s.args);
    // The live watch's look and get_status keep pieces alike.
    if ((watched = !watched)) settle_status_version(*app_);
    // Taken before the kept pieces are dropped, so this text may be put together from old and new
    // ones.
    const std::string kept = call("get_status").body;
    {
      // Forgetting both inputs and pieces makes the next call write everything anew. The braces
      // release the lock before that call is made.
      std::lock_guard lock(app_->status_seen.mutex);
      app_->status_seen.inputs.reset();
      app_->status_seen.pieces.reset();
    }
    EXPECT_EQ(kept, call("get_status").body);
  }
}

// A refused `since` changes nothing: the frames kept to answer against stay.
TEST_F(Shell, ARefusedSinceChangesNothing) {
  start();
  // Once the first frame has rendered.
  std::uint64_t version = value("get_output", R"({"since":0})")["version"].get<std::uint64_t>();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::exchange(version, value("get_output", R"({"since":0})")["version"].get<std::uint64_t>()) == version)
      break;
  }
  // The last version seen, kept as text to be placed into the next requests.
  const std::string held = std::to_string(version);
  // A negative number, a text, and a number too large for a double: each is refused while the
  // arguments are read.
  for (const char* bad : {R"({"since":-1})", R"({"since":"x"})", R"({"since":1e400})"}) error("get_output", bad);
  // The version held is still the current one, so the answer is the short form without the frames.
  // Had a refused call dropped them, this would be a full answer. Parsed values are compared, so
  // key order does not matter.
  EXPECT_EQ(value("get_output", R"({"since":)" + held + "}"),
            json::parse(R"({"version":)" + held + R"(,"unchanged":true})").value());
  // Without it, the plain map as before.
  EXPECT_TRUE(value("get_output").is_object());
  // Without `since`, the answer is the frames alone and has no version among its keys.
  EXPECT_FALSE(value("get_output").contains("version"));
}

TEST_F(Shell, StartUpFromADataFolder) {
  // A refused artnet.json (duplicate ids) gives the defaults; show.json with
  // fixtures is copied to show.prev.json and makes the show dirty.
  write_file(data_ / "artnet.json",
             R"({"fps":30,"nodes":[{"id":"a","name":"A","mode":"unicast","universeStart":1,"universeCount":1,"artnetStart":0},{"id":"a","name":"B","mode":"unicast","universeStart":2,"universeCount":1,"artnetStart":1}]})");
  write_file(data_ / "show.json", R"({"version":1,"fixtures":[{"id":1}]})");
  // The files are written first because setup reads them once, at the start.
  start();
  auto config = value("get_artnet_config");
  // The file said 30, so 40 shows that the whole file was dropped and not only the second node.
  EXPECT_EQ(config["fps"], 40);
  EXPECT_EQ(config["nodes"][0]["id"], "lumieres");
  // The copy has the same bytes as the original, key order included, while the show read back
  // below has its keys sorted.
  EXPECT_EQ(read_file(data_ / "show.prev.json"), R"({"version":1,"fixtures":[{"id":1}]})");
  EXPECT_EQ(value("get_show").dump(), R"({"fixtures":[{"id":1}],"version":1})");
  EXPECT_EQ(value("show_file_status")["dirty"], true);
}

TEST_F(Shell, ValidSettingsAreKept) {
  write_file(data_ / "artnet.json",
             R"({"fps":30,"nodes":[{"id":"a","name":"A","mode":"unicast","universeStart":1,"universeCount":1,"artnetStart":0}]})");
  // A show without content is neither copied to show.prev.json nor counted as dirty, unlike the
  // one with a fixture in the test above.
  write_file(data_ / "show.json", "{}");
  start();
  auto config = value("get_artnet_config");
  // With ids that do not repeat, the file's own 30 is used and not the default 40.
  EXPECT_EQ(config["fps"], 30);
  EXPECT_EQ(config["nodes"].size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(data_ / "show.prev.json"));
  EXPECT_EQ(value("show_file_status")["dirty"], false);
}

TEST_F(Shell, MarkShowClean) {
  start();
  // No current file, no saved copy: content decides.
  EXPECT_EQ(value("mark_show_clean", R"({"show":{"fixtures":[1]}})")["dirty"], true);
  // An empty list of fixtures counts as an empty show, so there is nothing to save.
  EXPECT_EQ(value("mark_show_clean", R"({"show":{"fixtures":[]}})")["dirty"], false);
  // The whole text is compared, with the reason after the colon.
  EXPECT_EQ(error("mark_show_clean", R"({"show":5})"), "invalid args `show` for command `mark_show_clean`: objet attendu");
}

// Every argument that carries a show document is an object: anything else
// is refused by the argument reader, and nothing on disk or in the working
// show changes.
TEST_F(Shell, ShowDocumentsMustBeObjects) {
  const std::string show = R"({"version":1,"name":"Gala","fixtures":[{"id":1}]})";
  write_file(data_ / "show.json", show);
  write_file(home_.path() / "shows" / "Gala.brivane", show);
  // Gives the program a current file, so that save_show_file with a null path has somewhere to
  // write. A refusal that came too late would then change Gala.brivane.
  write_file(data_ / "files.json", R"({"current":")" + (home_.path() / "shows" / "Gala.brivane").string() + R"("})");
  start();
  // The other arguments of set_show are sound, so the show is the only thing that can be refused.
  const std::string patch = R"("fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]})";
  const std::string elsewhere = (home_.path() / "shows" / "Autre.brivane").string();
  struct Command {
    const char* name;
    std::string args;  // with @ where the show goes
  };
  // save_show_file is tried both ways, onto the current file and to a new path, because either
  // could leave something on disk.
  const Command commands[] = {
      {"set_show", R"({"show":@,)" + patch + "}"},
      {"save_template", R"({"name":"Base","show":@})"},
      {"save_show_file", R"({"path":null,"show":@})"},
      {"save_show_file", R"({"path":")" + elsewhere + R"(","show":@})"},
      {"mark_show_clean", R"({"show":@})"},
  };
  // Takes a picture of the whole temporary folder, path by path with contents, so a file added,
  // removed or rewritten makes two pictures differ. Folders are listed too.
  auto files = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path()))
      out[e.path().string()] = e.is_regular_file() ? read_file(e.path()) : "(dossier)";
    return out;
  };
  const auto before = files();
  const auto status = value("show_file_status").dump();
  for (const auto& c : commands) {
    // One of each JSON kind that is not an object. The array holding a proper show is there
    // because its content alone must not get it through.
    for (const char* bad : {"null", "[]", R"([{"version":1}])", "1", R"("Gala")", "true"}) {
      std::string args = c.args;
      args.replace(args.find('@'), 1, bad);
      EXPECT_EQ(error(c.name, args), "invalid args `show` for command `" + std::string(c.name) + "`: objet attendu")
          << c.name << " " << bad;
    }
  }
  // Compared once after all the calls, so a change made by any of the refused commands shows here.
  EXPECT_EQ(files(), before);
  EXPECT_EQ(value("get_show").dump(), json::parse(show)->dump());
  EXPECT_EQ(value("show_file_status").dump(), status);
  // An object, even an empty one, still goes through.
  value("save_template", R"({"name":"Vide","show":{}})");
  // The document is written as it came, with nothing added to an empty object.
  EXPECT_EQ(read_file(data_ / "templates" / "Vide.brivane"), "{}");
}

TEST_F(Shell, PrevCopyKeepsTheShowTime) {
  write_file(data_ / "show.json", R"({"scenes":[{}]})");
  // 30 hours back, far enough that a copy stamped with the current time could not pass for the
  // original.
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  // Set before the start, because the copy is made while the program starts.
  std::filesystem::last_write_time(data_ / "show.json", old);
  start();
  EXPECT_EQ(read_file(data_ / "show.prev.json"), R"({"scenes":[{}]})");
  EXPECT_EQ(std::filesystem::last_write_time(data_ / "show.prev.json"), old);
}

TEST_F(Shell, FallbackPortIsReported) {
  // Hold the Art-Net port without address reuse: the program falls back to
  // a port of the system's choice.
  int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // 6454 is the standard Art-Net port, converted to network byte order as the socket call
  // requires.
  addr.sin_port = htons(6454);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // Tests may run at the same time, and the port can only be held once, so a failed bind skips the
  // test instead of failing it.
  if (::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(holder);
    GTEST_SKIP() << "another test of this run holds UDP port 6454";
  }
  // Built by hand because start() would ask for port 0; here artnet_port is left as it is, so the
  // fixed port is tried and found taken.
  SetupEnvironment env;
  env.data_folder = data_;
  env.start_usb = false;
  env.start_autosave = false;
  app_ = setup(dispatcher_, env);
  auto s = value("get_status");
  // Sending works, so artnetOk stays true; only artnetBound tells that the port is not the usual
  // one.
  EXPECT_EQ(s["artnetOk"], true);
  EXPECT_EQ(s["artnetBound"], false);
  ::close(holder);
}

// Lists the process's open descriptors from /proc, where each entry is named by its number. The
// listing itself needs a descriptor, so that one is in the result too, though it is closed on
// return.
std::set<int> open_descriptors() {
  std::set<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    fds.insert(std::stoi(entry.path().filename().string()));
  return fds;
}

// A descriptor without the close-on-exec flag would stay open in any program started from this
// one, and keep its port or file in use there.
TEST_F(Shell, EveryDescriptorIsCloseOnExec) {
  auto inherited = open_descriptors();  // from the test runner, not ours
  start();
  // Saving a file, discovery and a status are called first, so that descriptors they leave open
  // are checked along with those of the start-up.
  value("save_show_file", (R"({"path":")" + (home_.path() / "Gala").string() + R"(","show":{"version":1,"fixtures":[]}})"));
  value("artnet_discover");
  value("get_status");
  for (int fd : open_descriptors()) {
    if (inherited.count(fd)) continue;
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the listing's own descriptor, closed by now
    EXPECT_TRUE(flags & FD_CLOEXEC) << "fd " << fd;
  }
}

TEST_F(Shell, WithoutAnArtNetSocket) {
  SetupEnvironment env;
  env.data_folder = data_;
  env.start_usb = false;
  env.start_autosave = false;
  // Stands in for a machine where no socket can be opened: whatever port is asked for, there is
  // none.
  env.open_artnet_socket = [](std::uint16_t) { return std::optional<ArtNetSocket>(); };
  app_ = setup(dispatcher_, env);
  auto s = value("get_status");
  EXPECT_EQ(s["artnetOk"], false);
  EXPECT_EQ(s["artnetBound"], false);
  // Discovery without a socket is an empty list and not an error.
  EXPECT_EQ(value("artnet_discover"), json::Json::array());
  EXPECT_EQ(value("artnet_nodes"), json::Json::array());
  // The frame loop still renders the engine for the USB output.
  value("set_show", R"({"show":{},"fixtures":[{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer"}]}],"executors":[],"aim":{"fixtures":[],"points":[]}})");
  // 65535 is the full 16-bit level, which gives 255 in the fixture's single 8-bit slot.
  value("set_values", R"({"changes":[[1,"dimmer",65535]]})");
  bool lit = false;
  // Waits at most 100 times 20 ms, or 2 seconds, for a frame to be rendered.
  for (int i = 0; i < 100 && !lit; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Taken after the sleep and released at the end of each turn, so the frame loop can get at the
    // engine in between.
    std::lock_guard lock(app_->engine->mutex);
    // Universe 1 and address 1 are both index 0 here.
    lit = app_->engine->engine.universes[0][0] == 255;
  }
  EXPECT_TRUE(lit);
}

namespace {

// set_show's arguments with one of them given as `text`.
struct ShowArgsCase {
  std::string key;   // "fixtures", "executors", "aim", "show", or "" for the whole text
  std::string text;  // the argument's text, or the whole arguments' text
};

// Puts together a complete set of arguments in which only the one named by the case can be at
// fault. The case's text is pasted in raw, so it may be broken JSON as well as a wrong value.
std::string show_args_text(const ShowArgsCase& c) {
  if (c.key.empty()) return c.text;
  std::map<std::string, std::string> args = {
      {"show", "{}"},
      {"fixtures", R"([{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer"}]}])"},
      {"executors", "[]"},
      {"aim", R"({"fixtures":[],"points":[]})"}};
  // Replaces the sound default of that key.
  args[c.key] = c.text;
  std::string out = "{";
  // A length above 1 means that something already follows the brace, so a comma is due. The map is
  // sorted, so the keys come out as aim, executors, fixtures, show.
  for (const auto& [k, v] : args) out += (out.size() > 1 ? ",\"" : "\"") + k + "\":" + v;
  return out + "}";
}

// The helpers below wrap a few fields in everything that must surround them, so each row shows
// only what it tests. They build on each other: an effect sits in a cue, a cue in an executor.
const std::vector<ShowArgsCase>& show_args_cases() {
  auto fixture = [](std::string fields) {
    return ShowArgsCase{"fixtures", "[{" + fields + "}]"};
  };
  auto channel = [&](std::string fields) {
    return fixture(R"("id":1,"universe":1,"address":1,"channels":[{)" + fields + "}]");
  };
  // One executor with one cue; the fields given are the whole content of that cue.
  auto cue = [](std::string fields) {
    return ShowArgsCase{"executors", R"([{"id":1,"cues":[{)" + fields + "}]}]"};
  };
  auto effect = [&](std::string fields) {
    return cue(R"("values":[],"effects":[{)" + fields + "}]");
  };
  auto matrix = [&](std::string fields) { return cue(R"("values":[],"matrix":{)" + fields + "}"); };
  // A complete look, to which rows add only the `follow` field.
  const std::string look = R"("pattern":"solid","colors":[[1,2,3]],"motion":"still","beats":1,"size":1,"dir":"right","level":1)";
  auto aim_fixture = [](std::string fields) {
    return ShowArgsCase{"aim", R"({"points":[],"fixtures":[{)" + fields + "}]})"};
  };
  // All the fields of an aimed fixture except `window`, which the rows add. The row that uses this
  // text alone tests a missing window.
  const std::string aimed = R"("id":1,"x":0,"y":0,"h":5,"panDeg":540,"tiltDeg":270,"panOff":0,"tiltOff":0,"panSign":1,"tiltSign":-1,"panRef":0,"calibrated":false)";
  // Built once, on the first call, so the returned reference stays valid. Among the fades, 1e39 is
  // past the largest float, 3.4028235677973366e38 lies halfway between that float and the next
  // step, 1e-50 is too small for one, and 1e400 is past a double too. The last row must stay a
  // valid set with an empty show, because the test that runs the list checks what it leaves
  // behind.
  static const std::vector<ShowArgsCase> cases = {
      // The fixtures' integers: u32 within range, no float form, no sign.
      fixture(R"("id":4294967295,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":4294967296,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":-1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":-0,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":1.0,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":1e0,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":"1","universe":1,"address":1,"channels":[])"),
      fixture(R"("id":null,"universe":1,"address":1,"channels":[])"),
      fixture(R"("universe":1,"address":1,"channels":[])"),
      fixture(R"("id":1,"universe":1,"address":1)"),
      fixture(R"("id":1,"universe":1,"address":1,"channels":null)"),
      fixture(R"("id":1,"universe":1,"address":1,"channels":{})"),
      fixture(R"("id":1,"universe":99999999999999999999,"address":1,"channels":[])"),
      fixture(R"("channels":[],"address":1,"universe":1,"id":1)"),
      fixture(" \"id\" :\t1 ,\n\"universe\":1,\r\"address\":1 , \"channels\" : [ ] "),
      // Colour tables: three bytes each.
      fixture(R"("colors":[],"id":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("colors":[[255,0,128],[0,0,0]],"id":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("colors":[[256,0,0]],"id":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("colors":[[1,2]],"id":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("colors":[[1,2,3,4]],"id":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("colors":null,"id":1,"universe":1,"address":1,"channels":[])"),
      // Unknown keys are read past, but never twice, and must be sound.
      fixture(R"("id":1,"universe":1,"address":1,"channels":[],"name":{"a":[1,{"b":null}]})"),
      fixture(R"("id":1,"universe":1,"address":1,"channels":[],"x":1,"x":2)"),
      fixture(R"("id":1,"universe":1,"address":1,"channels":[],"x":{"a":1,"a":2})"),
      fixture(R"("id":1,"universe":1,"address":1,"channels":[],"x":1e400)"),
      fixture(R"("id":1,"id":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("\u0069d":1,"universe":1,"address":1,"channels":[])"),
      fixture(R"("id":1,"\u0069d":1,"universe":1,"address":1,"channels":[])"),
      // The array form: values in the fields' order, trailing defaults left out.
      {"fixtures", R"([[[],1,1,1,[]]])"},
      {"fixtures", R"([[[],1,1,1,[],2]])"},
      {"fixtures", R"([[[],1,1,1]])"},
      {"fixtures", R"([[[],1,1,1,[["dimmer"],["pan",true,32768,false,true]]]])"},
      {"fixtures", R"([[[],1,1,1,[["pan",true,32768,false,true,1]]]])"},
      {"fixtures", R"([[[],1,1,1,[[]]]])"},
      // Channels: a text attribute, u16 default, booleans.
      channel(R"("attr":"dimmer","fine":true,"default":65535,"intensity":false,"fade":true)"),
      channel(R"("attr":"dimmer","default":65536)"),
      channel(R"("attr":"dimmer","default":65535.0)"),
      channel(R"("attr":"dimmer","default":6.5535e4)"),
      channel(R"("attr":"dimmer","default":-0)"),
      channel(R"("attr":"dimmer","default":-1)"),
      channel(R"("attr":"dimmer","default":null)"),
      channel(R"("attr":"dimmer","fine":0)"),
      channel(R"("attr":"dimmer","fine":null)"),
      channel(R"("attr":"dimmer","fine":tru)"),
      channel(R"("attr":1)"),
      channel(R"("attr":null)"),
      channel(R"("fine":true)"),
      channel(R"("attr":"\u0064im\"mer\\\/\b\f\n\r\t")"),
      channel(R"("attr":"\ud83d\ude00 é")"),
      channel(R"("attr":"\ud800")"),
      channel(R"("attr":"\udc00x")"),
      channel(R"("attr":"\x")"),
      channel("\"attr\":\"a\tb\""),
      channel("\"attr\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""),
      channel("\"attr\":\"\xC0\xAF\""),
      channel("\"attr\":\"\xED\xA0\x80\""),
      channel("\"attr\":\"\xFF\""),
      channel("\"attr\":\"\xE2\x82\""),
      // Executors: u8 ids, i32 priorities, cues with values, effects and looks.
      {"executors", R"([{"id":255,"cues":[],"priority":-2147483648}])"},
      {"executors", R"([{"id":256,"cues":[]}])"},
      {"executors", R"([{"id":1,"cues":[],"priority":2147483648}])"},
      {"executors", R"([{"id":1,"cues":[],"priority":-2147483649}])"},
      {"executors", R"([{"id":1,"cues":[],"priority":-0.0}])"},
      {"executors", R"([[1,[],7],[2,[]]])"},
      cue(R"("values":[{"fixture":1,"attr":"dimmer","value":65535}],"fade":2.5)"),
      cue(R"("values":[[1,"dimmer",7]],"fade":-0.0)"),
      cue(R"("values":[{"fixture":1,"attr":"dimmer"}])"),
      cue(R"("values":[],"fade":1e39)"),
      cue(R"("values":[],"fade":-1e39)"),
      cue(R"("values":[],"fade":3.4028235677973366e38)"),
      cue(R"("values":[],"fade":1e-50)"),
      cue(R"("values":[],"fade":0.1)"),
      cue(R"("values":[],"fade":123456789012345678901234567890)"),
      cue(R"("values":[],"fade":-9223372036854775808)"),
      cue(R"("values":[],"fade":18446744073709551615)"),
      cue(R"("values":[],"fade":1e400)"),
      cue(R"("values":[],"fade":"1")"),
      cue(R"("values":[],"fade":null)"),
      cue(R"("values":[],"fade":01)"),
      cue(R"("values":[],"fade":1.)"),
      cue(R"("values":[],"fade":.5)"),
      cue(R"("values":[],"fade":+1)"),
      effect(R"("kind":"circle","fixtures":[1,2],"beats":4,"size":0.5,"colors":[0,65535])"),
      effect(R"("kind":{"oddEven":null},"fixtures":[],"beats":4,"size":0.5)"),
      effect(R"("kind":{"oddEven":1},"fixtures":[],"beats":4,"size":0.5)"),
      effect(R"("kind":{"oddEven":null,"circle":null},"fixtures":[],"beats":4,"size":0.5)"),
      effect(R"("kind":"Circle","fixtures":[],"beats":4,"size":0.5)"),
      effect(R"("kind":"\u0063ircle","fixtures":[],"beats":4,"size":0.5)"),
      effect(R"("kind":3,"fixtures":[],"beats":4,"size":0.5)"),
      effect(R"("kind":"circle","fixtures":[],"beats":4)"),
      matrix(look),
      matrix(look + R"(,"follow":[null,[1,2],[]])"),
      matrix(look + R"(,"follow":[1])"),
      matrix(R"("pattern":"solid","colors":[],"motion":"strobe","beats":1,"size":1,"dir":"down","level":1)"),
      matrix(R"("pattern":"solid","colors":[],"motion":"strobe","beats":1,"size":1,"dir":"diagonal","level":1)"),
      cue(R"("values":[],"matrix":null)"),
      // The aim setup: a window of four u16, a home with a default.
      aim_fixture(aimed + R"(,"window":[0,65535,0,65535])"),
      aim_fixture(aimed + R"(,"window":[0,65535,0,65535],"home":0)"),
      aim_fixture(aimed + R"(,"window":[0,65535,0])"),
      aim_fixture(aimed + R"(,"window":[0,65535,0,65535,1])"),
      aim_fixture(aimed + R"(,"window":[0,65536,0,65535])"),
      aim_fixture(aimed + R"(,"window":null)"),
      aim_fixture(aimed),
      {"aim", R"({"fixtures":[],"points":[{"id":65535,"x":-1.5,"y":2e2}]})"},
      {"aim", R"({"fixtures":[],"points":[{"id":65536,"x":0,"y":0}]})"},
      {"aim", R"({"fixtures":[],"points":[[3,0.25,-0.25]]})"},
      {"aim", R"({"fixtures":[]})"},
      {"aim", "[[],[]]"},
      {"aim", "null"},
      // The show document: any object, built as it is.
      {"show", R"({"name":"Banc","patch":[{"id":1,"x":-0.0,"y":1e-7}],"n":-0})"},
      {"show", "[]"},
      {"show", "null"},
      {"show", R"({"a":1,"a":2})"},
      {"show", std::string(127, '[') + std::string(127, ']')},
      {"show", "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}"},
      {"show", "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}"},
      // The arguments' own object.
      {"", R"({"show":{},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]},"more":[1]})"},
      {"", R"({"show":{},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]},"more":1,"more":2})"},
      {"", R"({"show":{},"fixtures":[],"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}})"},
      {"", R"({"show":{},"fixtures":[],"executors":[]})"},
      {"", R"({"show":{},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}} x)"},
      {"", R"({"show":{},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]})"},
      {"", "\xEF\xBB\xBF{}"},
      {"", std::string("{\"show\":{\"a\":\"\0\"}}", 17)},
      {"", "  "},
      {"", "null"},
      {"", "[]"},
      {"", "{}"},
      {"", R"({"show":{},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}})"},
  };
  return cases;
}

// A record list's every value, written out: equal texts, equal records.
template <class T>
std::string written(const T& v) {
  return json::dump_compact(json::write_value(v));
}

// The argument read from its own text, straight and through a tree.
template <class T>
void expect_same_record(const std::string& text) {
  T straight{}, through{};
  // Both readers get the same limits on depth and size, so a difference can only come from the way
  // they read.
  const bool read_straight = json::read_text(text, straight, {kMaxArgumentDepth, kMaxArgumentBytes});
  std::optional<T> tree;
  // The tree stays empty if either the parse or the reading of the record fails, which makes it
  // comparable with the single answer of the direct reader.
  if (auto parsed = json::parse(text, nullptr, {kMaxArgumentDepth, kMaxArgumentBytes})) {
    json::ReadError err;
    tree = json::read<T>(*parsed, err);
  }
  EXPECT_EQ(read_straight, tree.has_value()) << text;
  // After a failure the direct record may be filled only in part, so contents are compared only
  // when both succeeded.
  if (read_straight && tree) {
    EXPECT_EQ(written(straight), written(*tree)) << text;
  }
}

}  // namespace

TEST_F(Shell, SetShowArgumentsReadFromTextAgreeWithTheTree) {
  start();
  // Both lookups are dereferenced unchecked: set_show must be in the table and have a runner that
  // works on the text.
  const CommandSpec& spec = *match_command("set_show");
  const auto& runner = *command_registry().text_runner(spec);
  int straight = 0;
  for (const auto& c : show_args_cases()) {
    // Rows for one list or for the aim are also read alone as that record. Rows for the show or
    // the whole text are only tried through the command.
    if (c.key == "fixtures") expect_same_record<std::vector<FixtureOut>>(c.text);
    if (c.key == "executors") expect_same_record<std::vector<ExecutorOut>>(c.text);
    if (c.key == "aim") expect_same_record<AimSetup>(c.text);
    const std::string text = show_args_text(c);
    // Today's way: the text parsed into a tree, the records read from it.
    std::string parse_error;
    auto tree = CommandArgs::parse("set_show", text, parse_error);
    // A text that does not parse becomes an error result, so the three ways can be compared by
    // kind and body alike.
    const CommandResult by_tree =
        tree ? dispatcher_.invoke("set_show", std::move(*tree)) : CommandResult::error(parse_error);
    // The text's way alone, then the dispatcher's, which falls back.
    auto by_text = runner(spec, text, dispatcher_.services(), [this] { return app_; });
    // Passing the text, and not a tree, makes the dispatcher choose the way itself. Whichever it
    // takes, the answer must be that of the tree.
    const CommandResult by_dispatcher = dispatcher_.invoke("set_show", std::string_view(text));
    EXPECT_EQ(by_dispatcher.kind, by_tree.kind) << text;
    EXPECT_EQ(by_dispatcher.body, by_tree.body) << text;
    // Tells an error in the arguments from one raised by the command's own work, which is not held
    // to either rule below.
    const bool read_fault = by_tree.kind == CommandResult::Kind::Error &&
                            (by_tree.body.starts_with("invalid args") || by_tree.body.starts_with("command set_show missing"));
    // Whatever the tree accepts, the text's way must handle on its own; leaving it to the tree
    // would hide a gap between the two readers.
    if (by_tree.kind == CommandResult::Kind::Value) {
      EXPECT_TRUE(by_text.has_value()) << "left to the tree: " << text;
    }
    // On a fault the text's way must give no result at all, so that the tree's reader runs and
    // words the error.
    if (read_fault) {
      EXPECT_FALSE(by_text.has_value()) << "taken from the text: " << text;
    }
    if (by_text) {
      ++straight;
      EXPECT_EQ(by_text->kind, by_tree.kind) << text;
      EXPECT_EQ(by_text->body, by_tree.body) << text;
    }
  }
  // Keeps the test from passing if the text's way declined nearly everything and had almost
  // nothing compared.
  EXPECT_GT(straight, 40);
  // What the last call left is the show of the text's way.
  EXPECT_EQ(value("get_show"), json::Json::object());
}

TEST_F(Shell, ARefusedSetShowKeepsItsErrorText) {
  start();
  // Each key is a whole arguments' text and each value the exact answer. The messages give the
  // path to the fault, such as [0].channels[0].default for the first channel of the first fixture.
  // In the row with text after the end, the x is the 76th byte counted from 1.
  const std::map<std::string, std::string> refused = {
      {show_args_text({"fixtures", R"([{"id":1,"universe":1,"address":1,"channels":[{"attr":"dimmer","default":65536}]}])"}),
       "invalid args `fixtures` for command `set_show`: [0].channels[0].default : entier de 0 à 65535 attendu"},
      {show_args_text({"executors", R"([{"id":1,"cues":[{"values":[],"effects":[{"kind":"nope","fixtures":[],"beats":1,"size":1}]}]}])"}),
       "invalid args `executors` for command `set_show`: [0].cues[0].effects[0].kind : mot inconnu « nope »"},
      {show_args_text({"show", "[]"}), "invalid args `show` for command `set_show`: objet attendu"},
      {R"({"show":{},"fixtures":[],"executors":[]})", "command set_show missing required key aim"},
      {R"({"show":{},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}} x)",
       "invalid args for command `set_show`: JSON invalide vers l'octet 76"},
      {R"({"show":{"a":1,"a":2},"fixtures":[],"executors":[],"aim":{"fixtures":[],"points":[]}})",
       "invalid args for command `set_show`: clé « a » en double"},
  };
  // The texts go through the dispatcher as a page would send them, so these are the words left
  // after the text's way has declined.
  for (const auto& [text, message] : refused) EXPECT_EQ(error("set_show", text), message) << text;
}
