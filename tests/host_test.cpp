/*
 * Drives the host layer end to end: key encoding, script injection, start options, the dispatcher
 * thread, the host's own commands, and the HTTP server and page socket on loopback. A recording
 * dispatcher stands behind the real dispatch thread, so a test can tell what got through and in
 * which order as well as what was answered. Fixture wires that dispatcher to a host without a
 * display; HttpFixture puts the server in front of it, and LiveFixture adds the version notices
 * and an opened page. A socket page must send the key as its first message before it may call
 * anything. Callbacks run on other threads, so tests wait on promises, replies or idle checks
 * before they read shared results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>


#include "base/after_reply.hpp"
#include "host/command_key.hpp"
#include "host/host.hpp"
#include "host/host_script.hpp"
#include "host/http_host.hpp"
#include "host/live_notices.hpp"
#include "host/run.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace brivane::host;

namespace {

// A dispatcher that records what reaches it.
struct Recorder {
  // Guards calls, which the dispatcher thread and background tasks append to while the test thread
  // reads. The setup flag is atomic instead, because a reply callback reads it without this lock.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::atomic<bool> setup_ran{false};
  // Returns a copy, so the lock is released before a test compares it and commands still running
  // can go on recording.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// Builds one JSON object of 30,000 members, {"0:dimmer":0,"1:dimmer":1,...}, about 608 KB of text.
// The members are already in compact form, so a test can compare a reply with this text byte for
// byte.
std::string big_value() {
  std::string v = "{";
  for (int i = 0; i < 30000; ++i) v += (i ? ",\"" : "\"") + std::to_string(i) + ":dimmer\":" + std::to_string(i % 65536);
  return v + "}";
}

// The hook sleeps first and raises setup_ran last, so a call handled too early would find the flag
// still false. The shared pointer is captured by value in both lambdas, which keeps the recorder
// alive as long as the dispatch function exists.
SetupHook recording_setup(std::shared_ptr<Recorder> rec, std::chrono::milliseconds setup_time = {}) {
  return [rec, setup_time](const HostServices&) -> CommandDispatch {
    std::this_thread::sleep_for(setup_time);
    rec->setup_ran = true;
    // Names without a case of their own succeed with {"ok":true}, so tests can invent names such
    // as c0 or x. The call is recorded before any wait, which makes the list show the order of
    // arrival, not of completion.
    return [rec](const std::string& name, const json::Json& args) {
      {
        // The inner block ends the lock before the 300 ms sleep below; holding it longer would
        // stall the other commands and hide whether they really run side by side.
        std::lock_guard lock(rec->mutex);
        rec->calls.push_back(name + " " + json::dump_compact(args));
      }
      if (name == "slow_background") std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // The length is given because the first byte is zero: built from the pointer alone, the
      // string would end there and be empty.
      if (name == "bytes") return CommandResult::bytes(std::string("\x00\x01\xff", 3));
      // An output map's size: larger than one frame of the socket.
      if (name == "big") return CommandResult::value(big_value());
      if (name == "big_bytes") return CommandResult::bytes(std::string(300000, '\xa5'));
      if (name == "fails") return CommandResult::error("Ça ne va pas");
      return CommandResult::value("{\"ok\":true}");
    };
  };
}

// Member order matters: the host is built from the context, window, dispatcher and event hub, so
// they are declared before it and destroyed after it. The dispatcher starts in the constructor
// body, once the host exists.
struct Fixture {
  context::AppContext ctx = context::build_generated_context(context::embedded_asset_table());
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  HeadlessWindow window{"Brivane DMX"};
  EventHub events;
  DispatchThread dispatcher;
  Host host;
  explicit Fixture(std::chrono::milliseconds setup_time = {})
      : dispatcher(recording_setup(rec, setup_time), HostServices{},
                   [](std::string_view n) { return n == "slow_background"; }),
        host(ctx, window, dispatcher, events) {
    dispatcher.start();
  }
  // Turns the callback interface into a blocking call. The promise lives on this stack and the
  // callback refers to it, so the function has to wait for the reply; a call that got none would
  // hang the test. The argument text must be valid JSON, or value() throws.
  CommandResult call(const std::string& name, const std::string& args = "{}") {
    std::promise<CommandResult> p;
    auto f = p.get_future();
    host.call(CallSite{}, name, json::parse(args).value(), [&p](CommandResult r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

}  // namespace

// Z85 writes each 4 bytes as 5 base-85 digits, so 8 bytes give 10 characters and 3 bytes are
// refused. For four 0xff bytes, 4294967295 splits into the digits 82, 23, 54, 12 and 0, which the
// alphabet spells as %nSc0.
TEST(CommandKey, Z85KnownVector) {
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::uint8_t three[] = {1, 2, 3};
  EXPECT_FALSE(z85_encode(three));
  const std::uint8_t zeros[4] = {};
  EXPECT_EQ(z85_encode(zeros), "00000");
  const std::uint8_t ones[4] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(z85_encode(ones), "%nSc0");
}

// Twenty characters are what Z85 gives for 16 bytes. The comparison must also refuse a key's own
// first 19 characters and the empty text, so a match on a prefix is not enough.
TEST(CommandKey, EachRunHasItsOwnKey) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  const std::string a = make_command_key(), b = make_command_key();
  EXPECT_NE(a, b);
  for (const auto& k : {a, b}) {
    ASSERT_EQ(k.size(), 20u);
    for (char c : k) EXPECT_NE(alphabet.find(c), std::string::npos);
  }
  EXPECT_TRUE(same_secret(a, a));
  EXPECT_FALSE(same_secret(a, b));
  EXPECT_FALSE(same_secret(a, a.substr(0, 19)));
  EXPECT_FALSE(same_secret(a, ""));
}

// Three placements are pinned: before the first script element, found whatever the case of its
// tag; inside the head when there is no script; and at the very front when there is no head
// either. The host script has to run before the page's own code.
TEST(HostScript, PlacedBeforeThePagesOwnScriptAndCarriesNoKeyOverHttp) {
  const std::string page = "<html><head><title>t</title><SCRIPT type=\"module\" src=\"/a.js\"></script></head></html>";
  const std::string out = inject_host_script(page, "X()");
  EXPECT_EQ(out, "<html><head><title>t</title><script>X()</script><SCRIPT type=\"module\" src=\"/a.js\"></script></head></html>");
  EXPECT_EQ(inject_host_script("<head></head>", "Y"), "<head><script>Y</script></head>");
  EXPECT_EQ(inject_host_script("plain", "Z"), "<script>Z</script>plain");

  const std::string http = host_script_http();
  EXPECT_NE(http.find("\"" + std::string(kInternalsName) + "\""), std::string::npos);
  EXPECT_EQ(http.find("</script"), std::string::npos);
  // A key can never close the script element it sits in.
  const std::string webkit = host_script_webkit("ab</script>&c");
  EXPECT_EQ(webkit.find("</script"), std::string::npos);
  EXPECT_NE(webkit.find("ab\\u003c/script\\u003e\\u0026c"), std::string::npos);
}

// Both spellings of the port are accepted, as two arguments or joined by an equals sign. The
// refused cases are a missing value, both ends just outside 1 to 65535, digits followed by a
// letter, and an unknown option.
TEST(RunOptionsTest, Arguments) {
  std::string err;
  auto o = parse_run_options({"--no-window", "--port", "4000"}, &err);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->no_window);
  EXPECT_EQ(o->port, 4000);
  EXPECT_EQ(parse_run_options({"--port=81"}, &err)->port, 81);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port"}, {"--port", "0"}, {"--port", "65536"},
                                       {"--port", "12x"}, {"--fenetre"}})
    EXPECT_FALSE(parse_run_options(bad, &err)) << bad[0];
}

TEST(DataFolder, FollowsXdgThenHome) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // The values are copied into strings because the pointers from getenv may no longer hold the old
  // text after setenv changes the same variable.
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-here", 1);
  EXPECT_EQ(app_data_folder(), std::filesystem::path("/tmp/xdg-here/fr.brivaneevent.dmx"));
  // A relative XDG_DATA_HOME is ignored, so the folder comes from HOME with .local/share added.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  setenv("HOME", "/tmp/home-here", 1);
  EXPECT_EQ(app_data_folder(), std::filesystem::path("/tmp/home-here/.local/share/fr.brivaneevent.dmx"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(app_data_folder());
  // The environment belongs to the whole process, so later tests would see these changes. Only
  // variables that existed before are put back; the others stay unset, as they were at the start.
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

// Calls are queued before the thread starts and setup takes 100 ms, so a dispatcher that ran calls
// without waiting for setup would be caught by the flag.
TEST(DispatchThreadTest, SetupFirstThenCallsInTheGivenOrder) {
  auto rec = std::make_shared<Recorder>();
  DispatchThread d(recording_setup(rec, std::chrono::milliseconds(100)), HostServices{},
                   [](std::string_view n) { return n == "slow_background"; });
  // One promise per call, sized up front so the callbacks never move the vector. Setting a promise
  // after writing ran_before_setup also makes that plain bool visible to the test thread once it
  // has waited.
  std::vector<std::promise<void>> done(5);
  bool ran_before_setup = false;
  for (int n = 0; n < 5; ++n) {
    d.submit("c" + std::to_string(n), json::Json::object(), [&, n](CommandResult) {
      if (!rec->setup_ran) ran_before_setup = true;
      done[n].set_value();
    });
  }
  d.start();
  for (auto& p : done) p.get_future().wait();
  EXPECT_FALSE(ran_before_setup);
  EXPECT_EQ(rec->snapshot(), (std::vector<std::string>{"c0 {}", "c1 {}", "c2 {}", "c3 {}", "c4 {}"}));
}

// A stop waits for the calls already handed over, the start-up hook first.
TEST(DispatchThreadTest, AStopHandlesEveryCallAlreadySentThenRunsNoMore) {
  // Runs the same scenario twice, once for each way of waiting: for a given number of handled
  // calls within a time limit, or until the thread is idle. Both must cover calls queued before
  // start.
  for (bool by_count : {false, true}) {
    auto rec = std::make_shared<Recorder>();
    DispatchThread d(recording_setup(rec, std::chrono::milliseconds(100)), HostServices{},
                     [](std::string_view) { return false; });
    std::atomic<int> replied{0};
    for (int n = 0; n < 20; ++n) d.submit("c" + std::to_string(n), json::Json::object(), [&](CommandResult) { ++replied; });
    d.start();
    if (by_count) {
      EXPECT_EQ(d.submitted(), 20u);
      EXPECT_TRUE(d.wait_handled(20, kStopLimit));
    } else {
      d.wait_idle();
      EXPECT_TRUE(d.idle());
    }
    EXPECT_EQ(replied.load(), 20) << by_count;
    d.stop();
    // After the stop, a submitted call must not reach the commands: the record still holds 20
    // entries, not 21.
    d.submit("late", json::Json::object(), [&](CommandResult) { ++replied; });
    EXPECT_EQ(rec->snapshot().size(), 20u) << by_count;
  }
}

// What a command gives to free with its reply, and the call's arguments,
// travel with the reply and are freed where the reply is dropped, after it;
// what the command frees after the reply stays on the dispatcher thread.
TEST(DispatchThreadTest, WhatGoesWithTheReplyIsFreedWhereTheReplyIsDropped) {
  // Writes down the thread on which it is destroyed. Its address of the result slot is the only
  // state, so whoever destroys the last holder decides what the test sees.
  struct Noted {
    std::thread::id* where;
    explicit Noted(std::thread::id* w) : where(w) {}
    // Moving empties the source, so the temporaries left behind by the moves write nothing and
    // only the final holder reports its thread.
    Noted(Noted&& o) noexcept : where(std::exchange(o.where, nullptr)) {}
    ~Noted() {
      if (where) *where = std::this_thread::get_id();
    }
  };
  // A default thread id stands for no thread at all, which lets the test tell "not freed yet" from
  // "freed on some thread".
  std::thread::id dispatcher_thread, with_reply_freed, after_reply_freed;
  DispatchThread d(
      [&](const HostServices&) -> CommandDispatch {
        return [&](const std::string&, json::Json& args) {
          dispatcher_thread = std::this_thread::get_id();
          EXPECT_EQ(args["big"].size(), 3u);
          free_with_reply(Noted(&with_reply_freed));
          free_after_reply(Noted(&after_reply_freed));
          return CommandResult::value("null");
        };
      },
      HostServices{}, [](std::string_view) { return false; });
  d.start();
  std::promise<CommandResult> replied;
  d.submit("c", json::Json{{"big", {1, 2, 3}}}, [&](CommandResult r) { replied.set_value(std::move(r)); });
  CommandResult r = replied.get_future().get();
  // The reply arrives before the after-reply work is done. Without this wait, reading
  // after_reply_freed would race with the dispatcher thread writing it.
  d.wait_idle();
  EXPECT_EQ(after_reply_freed, dispatcher_thread);
  EXPECT_EQ(with_reply_freed, std::thread::id{});  // still held by the reply
  ASSERT_NE(r.after_sending, nullptr);
  // Assigning a new result drops the old one together with what it carried, here on the test
  // thread. That is the moment the object sent with the reply must be destroyed.
  r = CommandResult::value("null");
  EXPECT_EQ(with_reply_freed, std::this_thread::get_id());
}

// The slow command is submitted first but sleeps 300 ms, so the quick one can only be answered
// first if the slow one left the dispatcher thread.
TEST(DispatchThreadTest, BackgroundCommandsDoNotBlockTheOthers) {
  auto rec = std::make_shared<Recorder>();
  DispatchThread d(recording_setup(rec), HostServices{}, [](std::string_view n) { return n == "slow_background"; });
  d.start();
  // Shared with the background task, which may still be unwinding when the test ends.
  struct Replies {
    std::mutex m;
    std::vector<std::string> order;
    std::promise<void> all;
  };
  auto replies = std::make_shared<Replies>();
  auto reply = [replies](std::string tag) {
    return [replies, tag](CommandResult) {
      // The lock covers both the push and the size check, as the two callbacks run on different
      // threads. The promise is set once, by whichever reply makes the list two long.
      std::lock_guard lock(replies->m);
      replies->order.push_back(tag);
      if (replies->order.size() == 2) replies->all.set_value();
    };
  };
  auto all = replies->all.get_future();
  d.submit("slow_background", json::Json::object(), reply("slow"));
  d.submit("quick", json::Json::object(), reply("quick"));
  all.wait();
  // The last callback sets the promise while still holding this mutex, so taking it here also
  // waits until that callback has finished with the list.
  std::lock_guard lock(replies->m);
  EXPECT_EQ(replies->order, (std::vector<std::string>{"quick", "slow"}));
}

// Compares the quick reader with a full parse under the same limits on each text: both refuse with
// the same message, or both yield the same id, command and arguments. Duplicate keys, escaped key
// names, bad UTF-8, a zero byte and nesting depth are among the cases.
TEST(ReadCall, TakesACallApartAsItsTreeWould) {
  std::string deep(130, '[');
  deep += std::string(130, ']');
  // Twenty filler members plus id, cmd and args make an object of 23 members, with the ones that
  // matter last. The trailing comma left by the loop is completed by the next append.
  std::string wide = "{";
  for (int i = 0; i < 20; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  wide += R"("id":3,"cmd":"x","args":{"a":1}})";
  const std::string cases[] = {
      R"({"id":1,"cmd":"set_show","args":{"show":{},"fixtures":[{"id":1}]}})",
      R"( { "args" : [1, {"b": null}] , "cmd" : "x" , "id" : 4294967296 } )",
      R"({"id":1,"cmd":"x"})",
      R"({"id":1,"cmd":"x","args":null})",
      R"({"id":1.0,"cmd":7,"args":"t","other":{"deep":[[[]]]}})",
      R"({"\u0069d":2,"c\u006dd":"x","args":{"\u0061":"\ud83d\ude00"}})",
      R"({})",
      R"([1,2])",
      R"("text")",
      wide,
      "{",
      R"({"id":1,"cmd":"x","args":{"a":NaN}})",
      R"({"id":1,"cmd":"x","args":{"a":1,"a":2}})",
      R"({"id":1,"cmd":"x","args":{"a":{"b":[{"c":1,"c":1}]}}})",
      R"({"id":1,"id":2,"cmd":"x"})",
      R"({"id":1,"\u0069d":2,"cmd":"x"})",
      R"({"id":1,"cmd":"x","args":{"a":1e400}})",
      R"({"id":1,"cmd":"x","args":{"a":"\ud800"}})",
      "{\"id\":1,\"cmd\":\"x\",\"args\":{\"a\":\"\xff\"}}",
      std::string("{\"id\":1,\"cmd\":\"x\",\"args\":{\"a\":\"\0\"}}", 31),
      "\xEF\xBB\xBF{\"id\":1}",
      R"({"id":1,"cmd":"x"} 2)",
      R"({"id":1,"cmd":"x",})",
      R"({"id":1,"cmd":"x","args":)" + deep + "}",
      R"({"id":1,"cmd":"x","args":)" + std::string(127, '[') + std::string(127, ']') + "}",
      R"({"id":1,"cmd":"x","args":)" + std::string(126, '[') + std::string(126, ']') + "}",
  };
  int as_text = 0;
  for (const std::string& text : cases) {
    std::string error = "?", tree_error = "?";
    auto parts = read_call(text, &error);
    auto tree = json::parse(text, &tree_error, {kMaxCallDepth, kMaxCallBytes});
    ASSERT_EQ(parts.has_value(), tree.has_value()) << text;
    // Once both have refused with the same words there is nothing left to compare, so the case
    // ends here.
    if (!tree) {
      EXPECT_EQ(error, tree_error) << text;
      continue;
    }
    // Looks a member up in the parsed tree. A text that is valid JSON but not an object, such as
    // [1,2], has no members, so the reader must report each part as absent instead of failing.
    auto member = [&](const char* key) -> std::optional<json::Json> {
      if (!tree->is_object() || !tree->contains(key)) return std::nullopt;
      return (*tree)[key];
    };
    for (const auto& [got, key] : {std::pair{&parts->id, "id"}, std::pair{&parts->cmd, "cmd"}}) {
      auto want = member(key);
      ASSERT_EQ(got->has_value(), want.has_value()) << key << " " << text;
      if (want) EXPECT_TRUE(json::value_eq(**got, *want)) << key << " " << text;
    }
    as_text += parts->args.has_text();
    // Missing arguments and an explicit null look the same here: both give a null tree.
    EXPECT_TRUE(json::value_eq(parts->args.tree(), member("args").value_or(json::Json()))) << text;
  }
  // The values alone would also match if the reader built a tree for every call. This count makes
  // sure that exactly seven of the cases still carry their arguments as text.
  EXPECT_EQ(as_text, 7);
  // The arguments' text is the call's own bytes, taken from a string given whole.
  std::string whole = R"({"id":9,"args" : {"a": [1, 2.50]} ,"cmd":"x"})";
  std::string error;
  auto parts = read_call(whole, &error, &whole);
  ASSERT_TRUE(parts && parts->args.has_text());
  // The inner spacing and the 2.50 stay as they were written, which shows that the text was cut
  // out of the call and not produced again from parsed values.
  EXPECT_EQ(parts->args.text(), R"({"a": [1, 2.50]})");
}

// Window and application commands are answered by the host itself, while a plain name such as
// get_status goes on to the dispatcher. The successful calls come first, so the title they set can
// show later that no refused call changed it.
TEST(HostCommands, BodiesAndRefusals) {
  Fixture f;
  EXPECT_EQ(f.call("plugin:app|version").body, json::dump_compact(json::Json(BRIVANE_VERSION)));
  EXPECT_EQ(f.call("plugin:window|is_fullscreen", R"({"label":"main"})").body, "false");
  EXPECT_EQ(f.call("plugin:window|set_fullscreen", R"({"label":"main","value":true})").body, "null");
  EXPECT_EQ(f.call("plugin:window|is_fullscreen", R"({"label":"main"})").body, "true");
  EXPECT_EQ(f.call("plugin:window|set_title", R"({"label":"main","value":"Brivane DMX — Gala •"})").body, "null");
  EXPECT_EQ(f.window.title(), "Brivane DMX — Gala •");

  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  // The refusals fall into kinds: a command not on the allowed list, where letter case counts; a
  // missing argument; an argument of the wrong type; a window label other than main; and a command
  // that is known but not offered here.
  const Case errors[] = {
      {"plugin:window|close", "{}", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|Set_title", R"({"label":"main","value":"x"})", "Command plugin:window|Set_title not allowed by ACL"},
      {"plugin:dialog|open", "{}", "Command plugin:dialog|open not allowed by ACL"},
      {"plugin:updater|check", "{}", "Command plugin:updater|check not allowed by ACL"},
      {"plugin:window|set_title", R"({"label":"main"})", "command plugin:window|set_title missing required key value"},
      {"plugin:window|set_title", R"({"label":"main","value":3})",
       "invalid args `value` for command `plugin:window|set_title`: une chaîne est attendue"},
      {"plugin:window|set_fullscreen", R"({"label":"other","value":true})", "Fenêtre inconnue : other"},
      {"plugin:path|join", "{}", "La commande plugin:path|join n'est pas disponible ici."},
  };
  for (const auto& c : errors) {
    auto r = f.call(c.name, c.args);
    EXPECT_EQ(r.kind, CommandResult::Kind::Error) << c.name;
    EXPECT_EQ(r.body, c.error) << c.name;
  }
  // Refused calls change nothing and never reach the dispatcher.
  EXPECT_EQ(f.window.title(), "Brivane DMX — Gala •");
  // Still empty after the successful host commands as well as the refused ones: none of them is
  // passed on.
  EXPECT_TRUE(f.rec->snapshot().empty());
  EXPECT_EQ(f.call("get_status").body, "{\"ok\":true}");
  EXPECT_EQ(f.rec->snapshot(), std::vector<std::string>{"get_status {}"});
}

// The counts are read straight after emit without any wait, so the test relies on delivery
// happening inside the emit call. The delivery function is set before anyone listens.
TEST(HostCommands, ListenDeliversEventsUntilUnlisten) {
  Fixture f;
  std::vector<std::string> delivered;
  f.events.set_deliver([&](const std::string& m, std::uint64_t) { delivered.push_back(m); });
  auto id = f.call("plugin:event|listen", R"({"event":"update-progress","target":{"kind":"Any"},"handler":7})");
  ASSERT_EQ(id.kind, CommandResult::Kind::Value);
  f.events.emit("update-progress", "[10,null]");
  f.events.emit("other", "1");
  ASSERT_EQ(delivered.size(), 1u);
  auto m = json::parse(delivered[0]);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["event"], "update-progress");
  EXPECT_EQ((*m)["handler"], 7);
  EXPECT_EQ(json::dump_compact((*m)["payload"]), "[10,null]");
  // The reply to listen is the listener's number as JSON text, so it can be pasted straight into
  // the next call's arguments.
  EXPECT_EQ(f.call("plugin:event|unlisten", R"({"event":"update-progress","eventId":)" + id.body + "}").body, "null");
  f.events.emit("update-progress", "[20,100]");
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(f.call("plugin:event|listen", R"({"event":"bad name!","handler":1})").kind, CommandResult::Kind::Error);
}


// Null counts as no arguments, but an array is refused before the command looks for its own keys:
// the message names args, not the missing label.
TEST(HostCommands, ArgumentsMustBeAnObjectOrNothing) {
  Fixture f;
  EXPECT_EQ(f.call("plugin:app|version", "null").body, json::dump_compact(json::Json(BRIVANE_VERSION)));
  auto r = f.call("plugin:window|is_fullscreen", "[1]");
  EXPECT_EQ(r.kind, CommandResult::Kind::Error);
  EXPECT_EQ(r.body, "invalid args `args` for command `plugin:window|is_fullscreen`: un objet est attendu");
}

// ---- Over HTTP and the page socket on loopback (run inside the private network namespace).

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct Answer {
  // Stays false when the connection ended before a full response, which tests use to tell a cut
  // connection from an answer with an error status.
  bool ok = false;  // a whole response came back
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Each request opens a connection of its own, so one refused request cannot affect the next. The
// key is declared before the server because it is moved into this member first and the server is
// built from the member, not from the emptied parameter.
struct HttpFixture : Fixture {
  std::string key;
  HttpHost http;
  std::string origin, host_header;
  net::io_context io;
  explicit HttpFixture(std::string k = make_command_key(), HttpLimits limits = {})
      : key(std::move(k)), http(host, key, limits) {
    // Port 0 lets the system pick a free one. The Host and Origin values are built afterwards from
    // the port really bound, since the server compares the port too.
    EXPECT_TRUE(http.bind(0));
    // Set before the server starts, so a page that listens early already has its events routed to
    // the right socket.
    events.set_deliver([this](const std::string& m, std::uint64_t page) { http.push_event(m, page); });
    http.start();
    host_header = "127.0.0.1:" + std::to_string(http.port());
    origin = "http://" + host_header;
  }
  tcp::socket connect() {
    tcp::socket s(io);
    s.connect({net::ip::address_v4::loopback(), http.port()});
    return s;
  }
  static Answer read_answer(tcp::socket& s, bool head = false) {
    beast::flat_buffer b;
    http::response_parser<http::string_body> p;
    // Raised above the parser's default limit for a response body, so that large answers do not
    // fail on the client's side.
    p.body_limit(256u << 20);
    // The answer to a HEAD request may announce a length without sending a body; unless told to
    // skip it, the parser would wait for bytes that never come.
    p.skip(head);
    beast::error_code ec;
    http::read(s, b, p, ec);
    if (ec) return {};
    Answer a{true, static_cast<int>(p.get().result_int()), p.get().body(), {}};
    for (const auto& h : p.get()) a.headers[std::string(h.name_string())] = std::string(h.value());
    return a;
  }
  // Setting with_host to false leaves the Host header out, so a test can supply a foreign one or
  // send none at all. A body given with GET is still sent with its length, which the test of
  // refused methods needs.
  Answer request(http::verb method, const std::string& target, const Headers& headers = {},
                 const std::string& body = "", bool with_host = true) {
    auto s = connect();
    http::request<http::string_body> req{method, target, 11};
    if (with_host) req.set(http::field::host, host_header);
    for (const auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    if (!body.empty() || method == http::verb::post) req.prepare_payload();
    http::write(s, req);
    return read_answer(s, method == http::verb::head);
  }
  // An empty key or origin leaves that header out altogether instead of sending it empty.
  Answer invoke(const std::string& body, const std::string& with_key, const std::string& with_origin) {
    Headers h;
    if (!with_origin.empty()) h.emplace_back("Origin", with_origin);
    if (!with_key.empty()) h.emplace_back("X-Brivane-Key", with_key);
    h.emplace_back("Content-Type", "application/json");
    return request(http::verb::post, "/__brivane/invoke", h, body);
  }
  // The token follows the 7 characters of #jeton= in the page address. A browser keeps that part
  // of an address to itself, so it does not travel in the page request.
  std::string token() const { return http.page_address().substr(http.page_address().find("#jeton=") + 7); }
};

// A page's socket, as the page's script drives it.
struct Page {
  websocket::stream<tcp::socket> ws;
  std::vector<std::string> events;
  // The Origin header is added through the handshake decorator, because the server judges it
  // before the socket opens. A refused handshake throws, and the origin test expects exactly that.
  Page(HttpFixture& f, const std::string& origin) : ws(f.connect()) {
    ws.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
    ws.handshake(f.host_header, "/__brivane/ws");
  }
  explicit Page(HttpFixture& f) : Page(f, f.origin) {}
  void send(const std::string& text) {
    ws.text(true);
    ws.write(net::buffer(text));
  }
  // The next message, or nothing once the host has closed the socket.
  std::optional<std::string> read(bool* binary = nullptr) {
    beast::flat_buffer b;
    beast::error_code ec;
    ws.read(b, ec);
    if (ec) return std::nullopt;
    if (binary) *binary = ws.got_binary();
    return beast::buffers_to_string(b.data());
  }
  // The bare key, with no JSON around it, has to be the first message. True means that the host
  // answered with its ready message; a closed socket gives false.
  bool open(const std::string& key) {
    send(key);
    return read() == R"({"ready":true})";
  }
  // The reply to call `id`; events that come first are kept aside.
  json::Json reply(std::uint32_t id) {
    // Events are stored for later and replies to other ids are dropped. A binary reply is not JSON
    // and would make value() throw, so commands that answer with bytes are read with read()
    // instead.
    while (true) {
      auto m = read();
      if (!m) return json::Json("fermé");
      auto j = json::parse(*m).value();
      if (j.contains("event")) {
        events.push_back(*m);
        continue;
      }
      if (j["id"] == id) return j;
    }
  }
  // The name and arguments are pasted in unescaped: the name must need no escaping and the
  // arguments must already be JSON text. Sending "x" with "7" gives {"id":2,"cmd":"x","args":7}
  // for id 2.
  json::Json call(std::uint32_t id, const std::string& cmd, const std::string& args = "{}") {
    send(R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","args":)" + args + "}");
    return reply(id);
  }
  // True when the host ends the socket (whatever it sent before).
  bool closed_by_host() {
    // Drains whatever was sent earlier until a read fails. The function has no false result: a
    // socket that the host kept open would show up as a wait here.
    while (read()) {
    }
    return true;
  }
};

}  // namespace

TEST(HttpHostTest, ServesThePageWithTheHostScriptAndNoKey) {
  HttpFixture f;
  auto r = f.request(http::verb::get, "/");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["Content-Type"], "text/html; charset=utf-8");
  EXPECT_EQ(r.headers["Cache-Control"], "no-store");
  EXPECT_NE(r.body.find(std::string(kInternalsName)), std::string::npos);
  // The page itself is served to anyone who asks with the right Host, so neither the key nor the
  // token that is traded for it may appear in it.
  EXPECT_EQ(r.body.find(f.key), std::string::npos);
  EXPECT_EQ(r.body.find(f.token()), std::string::npos);
  EXPECT_FALSE(r.headers.contains("Access-Control-Allow-Origin"));
  EXPECT_EQ(f.request(http::verb::get, "/index.html?v=2").status, 200);
  auto head = f.request(http::verb::head, "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // Wrong letter case, climbing with dots, encoded dots, a doubled slash and the host's own paths
  // asked for as plain pages all give the same 404.
  for (const char* path : {"/nothing-here.js", "/INDEX.HTML", "/../../etc/passwd", "/assets/../index.html",
                           "/%2e%2e/etc/passwd", "//etc/passwd", "/__brivane/ws", "/__brivane/events"})
    EXPECT_EQ(f.request(http::verb::get, path).status, 404) << path;
  EXPECT_NE(f.http.page_address().find("http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(f.http.page_address().find(f.key), std::string::npos);
}

TEST(HttpHostTest, ForeignHostOrOriginIsRefused) {
  HttpFixture f;
  const std::string other_port = "127.0.0.1:" + std::to_string(f.http.port() + 1);
  // The address without its port and the neighbouring port are refused as well: the header has to
  // name the exact address and port that were bound.
  for (const std::string host : {"evil.example:80", "localhost", "127.0.0.1", "127.0.0.2", other_port.c_str()}) {
    auto r = f.request(http::verb::get, "/", {{"Host", host}}, "", false);
    EXPECT_EQ(r.status, 421) << host;
  }
  EXPECT_EQ(f.request(http::verb::get, "/", {}, "", false).status, 421);  // no Host at all
  // The right key is sent each time, so the refusal can only come from the origin. The empty entry
  // sends no Origin header at all.
  for (const std::string o : {"", "http://evil.example", "null", "http://localhost", "https://127.0.0.1"}) {
    auto r = f.invoke(R"({"cmd":"get_status"})", f.key, o);
    EXPECT_EQ(r.status, 403) << o;
    EXPECT_EQ(r.body, "Origine refusée");
    // Nor can such a page open a socket.
    EXPECT_THROW(Page(f, o), boost::system::system_error) << o;
  }
  EXPECT_TRUE(f.rec->snapshot().empty());
}

TEST(HttpHostTest, OtherMethodsAndPreflightsAreRefused) {
  HttpFixture f;
  // These are the headers a browser sends to ask permission before a cross-origin call with a
  // custom header. Without any allow header in the answer, the browser does not send the real
  // call.
  const Headers preflight = {{"Origin", f.origin}, {"Access-Control-Request-Method", "POST"},
                             {"Access-Control-Request-Headers", "x-brivane-key"}};
  for (auto verb : {http::verb::options, http::verb::put, http::verb::delete_, http::verb::patch, http::verb::trace}) {
    auto r = f.request(verb, "/__brivane/invoke", preflight);
    EXPECT_EQ(r.status, 405) << http::to_string(verb);
    EXPECT_FALSE(r.headers.contains("Access-Control-Allow-Origin"));
    EXPECT_FALSE(r.headers.contains("Access-Control-Allow-Headers"));
  }
  EXPECT_EQ(f.request(http::verb::get, "/", {}, "a body").status, 400);
  EXPECT_TRUE(f.rec->snapshot().empty());
}

TEST(HttpHostTest, ACallWithoutTheKeyIsNeverDispatched) {
  HttpFixture f;
  // No key, a short one, another valid-looking key, and the right key shifted by one character so
  // that its length still fits.
  for (const std::string& k : {std::string(), std::string("x"), make_command_key(), f.key.substr(1) + "0"}) {
    auto r = f.invoke(R"({"cmd":"get_status","args":{}})", k, f.origin);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "Clé refusée");
  }
  EXPECT_TRUE(f.rec->snapshot().empty());

  auto ok = f.invoke(R"({"cmd":"get_status","args":{"a":1}})", f.key, f.origin);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"ok\":true}");
  EXPECT_EQ(ok.headers["Content-Type"], "application/json");
  EXPECT_EQ(f.rec->snapshot(), std::vector<std::string>{"get_status {\"a\":1}"});
  auto bytes = f.invoke(R"({"cmd":"bytes"})", f.key, f.origin);
  EXPECT_EQ(bytes.headers["Content-Type"], "application/octet-stream");
  EXPECT_EQ(bytes.body, std::string("\x00\x01\xff", 3));
  // An error from a command and a command refused by the host share status 422, which keeps them
  // apart from 403 for a wrong key and 400 for an unreadable call.
  auto err = f.invoke(R"({"cmd":"fails"})", f.key, f.origin);
  EXPECT_EQ(err.status, 422);
  EXPECT_EQ(err.body, "Ça ne va pas");
  auto acl = f.invoke(R"({"cmd":"plugin:webview|print"})", f.key, f.origin);
  EXPECT_EQ(acl.status, 422);
  EXPECT_EQ(acl.body, "Command plugin:webview|print not allowed by ACL");
}

// A keyless call announcing a huge body is refused on its headers alone: the
// body is never read, so it is refused before it is even sent.
TEST(HttpHostTest, TheKeyIsCheckedBeforeTheBodyIsRead) {
  HttpFixture f;
  struct Case {
    std::string key;
    std::uint64_t length;
    int status;
  };
  // Both 60 MiB lengths are within the limit, so only the key can refuse them. The last case has
  // the right key and announces 67,108,865 bytes, one more than 64 MiB, and gets 413.
  const Case cases[] = {{"", 60u << 20, 403}, {"x", 60u << 20, 403}, {f.key, (64u << 20) + 1, 413}};
  for (const auto& c : cases) {
    auto s = f.connect();
    // Written by hand because the library would announce the true length of the body. Here a few
    // bytes follow the headers and no more, so getting an answer at all shows that the host did
    // not wait for the rest.
    std::string head = "POST /__brivane/invoke HTTP/1.1\r\nHost: " + f.host_header + "\r\nOrigin: " + f.origin +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(c.length) + "\r\n";
    if (!c.key.empty()) head += "X-Brivane-Key: " + c.key + "\r\n";
    head += "\r\n[{},{},";
    net::write(s, net::buffer(head));
    auto r = HttpFixture::read_answer(s);
    EXPECT_EQ(r.status, c.status) << c.key;
  }
  EXPECT_TRUE(f.rec->snapshot().empty());
}

// With the right key, a body that does not parse gets the parse error.
TEST(HttpHostTest, BadBodiesWithTheKeyGetTheirParseError) {
  HttpFixture f;
  std::string deep(200, '[');
  deep += std::string(200, ']');
  const std::string cases[] = {"{",
                               "[]",
                               R"({"cmd":"get_status","args":)" + deep + "}",
                               R"({"args":{}})",
                               R"({"cmd":1})",
                               "{\"cmd\":\"get_status\",\"args\":{\"a\":\"\xff\xfe\"}}",
                               R"({"cmd":"get_status","args":{"a":NaN}})",
                               "\xEF\xBB\xBF{\"cmd\":\"get_status\"}",
                               R"({"cmd":"get_status"} {"cmd":"get_status"})",
                               R"({"cmd":"get_status","cmd":"get_show"})"};
  for (const auto& body : cases) {
    auto r = f.invoke(body, f.key, f.origin);
    EXPECT_EQ(r.status, 400) << body.substr(0, 40);
    EXPECT_TRUE(r.body.starts_with("Appel illisible")) << r.body;
  }
  // The answer must be longer than its fixed opening words, which means that the parser's reason
  // is included.
  auto with_reason = f.invoke("{", f.key, f.origin);
  EXPECT_GT(with_reason.body.size(), std::string("Appel illisible").size());
  EXPECT_TRUE(f.rec->snapshot().empty());
}

// Z85 has '%': a key that looks percent-encoded must still be the key.
TEST(HttpHostTest, KeysWithPercentSignsWork) {
  // Both are 20 characters long like a real key. Decoding would turn %41 into A and the comparison
  // would fail, so the key must be taken literally in the request header, in the socket's first
  // message and in the session reply.
  for (const char* k : {"ab%cdEFGHIJ0123456%7", "%41%42%43%44%45%46%4"}) {
    HttpFixture f(k);
    EXPECT_EQ(f.invoke(R"({"cmd":"get_status"})", f.key, f.origin).status, 200) << k;
    Page page(f);
    EXPECT_TRUE(page.open(k));
    auto session = f.request(http::verb::post, "/__brivane/session", {{"Origin", f.origin}}, f.token());
    EXPECT_EQ(json::parse(session.body).value()["key"], k);
  }
}

TEST(HttpHostTest, TheTokenIsTradedOnceForTheKey) {
  HttpFixture f;
  auto trade = [&](const std::string& origin, const std::string& token) {
    return f.request(http::verb::post, "/__brivane/session", {{"Origin", origin}}, token);
  };
  // The three refused attempts must not use the token up, since the trade with the right origin
  // and token still has to succeed after them.
  EXPECT_EQ(trade("http://evil.example", f.token()).status, 403);
  EXPECT_EQ(trade(f.origin, "0123456789abcdef0123456789abcdef").status, 403);
  EXPECT_EQ(trade(f.origin, f.token() + std::string(100, '0')).status, 413);
  auto r = trade(f.origin, f.token());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"key\":\"" + f.key + "\"}");
  EXPECT_EQ(r.headers["Cache-Control"], "no-store");
  // Traded once: the same token now only hears that its address was used.
  auto again = trade(f.origin, f.token());
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.body, "Adresse déjà utilisée");
  // Even after the trade, a wrong token gets the plain refusal: 410 is kept for the token that
  // really was used.
  EXPECT_EQ(trade(f.origin, "0123456789abcdef0123456789abcdef").status, 403);
  EXPECT_EQ(trade("http://evil.example", f.token()).status, 403);
}

TEST(PageSocketTest, OnlyTheKeyOpensIt) {
  HttpFixture f;
  // Each wrong key gets a new page, because the host ends the socket after a bad first message.
  // The list includes the right key with one extra character.
  for (const std::string& k : {std::string("x"), make_command_key(), f.key + "0", std::string(100, 'a')}) {
    Page page(f);
    page.send(k);
    EXPECT_TRUE(page.closed_by_host()) << k;
  }
  {
    // A call before the key is not the key.
    Page page(f);
    page.send(R"({"id":1,"cmd":"get_status","args":{}})");
    // The socket ends without any reply, so the caller is not told what was wrong with its first
    // message.
    EXPECT_EQ(page.read(), std::nullopt);
  }
  {
    // Nor is a binary message.
    Page page(f);
    page.ws.binary(true);
    page.ws.write(net::buffer(f.key));
    EXPECT_EQ(page.read(), std::nullopt);
  }
  EXPECT_TRUE(f.rec->snapshot().empty());
}

TEST(PageSocketTest, CallsAreAnsweredInTheOrderSent) {
  HttpFixture f;
  Page page(f);
  ASSERT_TRUE(page.open(f.key));
  // Sent all at once without waiting: they reach the dispatcher in that order.
  for (int i = 0; i < 200; ++i)
    page.send(R"({"id":)" + std::to_string(i + 1) + R"(,"cmd":"c)" + std::to_string(i) + R"(","args":{"n":)" +
              std::to_string(i) + "}}");
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    // Replies are read in the order of sending. The check of the record after the loop is the one
    // that proves the order of dispatch, since reply() skips ids it is not looking for.
    EXPECT_EQ(page.reply(i + 1)["value"], json::parse(R"({"ok":true})").value());
    expected.push_back("c" + std::to_string(i) + " {\"n\":" + std::to_string(i) + "}");
  }
  EXPECT_EQ(f.rec->snapshot(), expected);

  EXPECT_EQ(page.call(300, "fails")["error"], "Ça ne va pas");
  EXPECT_EQ(page.call(301, "plugin:webview|print")["error"], "Command plugin:webview|print not allowed by ACL");
  EXPECT_EQ(page.call(302, "plugin:app|version")["value"], BRIVANE_VERSION);
  page.send(R"({"id":303,"cmd":"bytes"})");
  bool binary = false;
  auto bytes = page.read(&binary);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(binary);
  // The id takes the first 4 bytes, low byte first: 303 is 0x012F, hence 2f 01 00 00.
  EXPECT_EQ(*bytes, std::string("\x2f\x01\x00\x00\x00\x01\xff", 7));  // id 303, then the bytes
}

// Large replies arrive whole and in order, each as one message.
TEST(PageSocketTest, LargeRepliesArriveWhole) {
  HttpFixture f;
  Page page(f);
  ASSERT_TRUE(page.open(f.key));
  page.send(R"({"id":7,"cmd":"big"})");
  page.send(R"({"id":8,"cmd":"big_bytes"})");
  page.send(R"({"id":9,"cmd":"big"})");
  // Starts as the opposite of what is expected, so the check below also proves that read() set it.
  // The later reads flip it in the same way.
  bool binary = true;
  auto first = page.read(&binary);
  ASSERT_TRUE(first);
  EXPECT_FALSE(binary);
  EXPECT_EQ(*first, "{\"id\":7,\"value\":" + big_value() + "}");
  auto bytes = page.read(&binary);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(binary);
  EXPECT_EQ(*bytes, std::string("\x08\x00\x00\x00", 4) + std::string(300000, '\xa5'));
  auto last = page.read(&binary);
  ASSERT_TRUE(last);
  EXPECT_FALSE(binary);
  EXPECT_EQ(*last, "{\"id\":9,\"value\":" + big_value() + "}");
}

TEST(PageSocketTest, BadMessagesGetTheirErrorOrEndTheSocket) {
  HttpLimits limits;
  // Limits how long one message may take to arrive; short here so that the endless message below
  // is cut quickly.
  limits.message = std::chrono::milliseconds(500);
  HttpFixture f(make_command_key(), limits);
  {
    Page page(f);
    ASSERT_TRUE(page.open(f.key));
    // Unreadable calls are answered (with no id to answer to) and the socket goes on.
    for (const std::string bad : {"{", "[]", R"({"id":1,"cmd":"x","args":{"a":NaN}})", "\xEF\xBB\xBF{\"id\":1}",
                                  R"({"id":1,"cmd":"x"} 2)", R"({"cmd":"get_status"})", R"({"id":-1,"cmd":"x"})",
                                  R"({"id":1,"id":2,"cmd":"x"})"}) {
      page.send(bad);
      auto r = json::parse(page.read().value()).value();
      // The id is null even where the text seems to hold one, as in a call followed by a stray 2:
      // nothing is taken from a message that does not parse as a whole.
      EXPECT_TRUE(r["id"].is_null()) << bad;
      EXPECT_TRUE(r["error"].get<std::string>().starts_with("Appel illisible")) << bad;
    }
    // Arguments that are not an object pass through to the dispatcher for ordinary commands; only
    // the host's own commands insist on an object.
    EXPECT_EQ(page.call(2, "x", "7")["value"], json::parse(R"({"ok":true})").value());
    EXPECT_EQ(page.call(3, "plugin:window|is_fullscreen", "7")["error"],
              "invalid args `args` for command `plugin:window|is_fullscreen`: un objet est attendu");
    EXPECT_EQ(page.call(4, "plugin:app|version", "null")["value"], BRIVANE_VERSION);
    // Here the message parses and only the command name is missing, so the error can be sent to
    // call 5.
    page.send(R"({"id":5,"args":{}})");
    EXPECT_EQ(page.reply(5)["error"], "Appel illisible");
  }
  auto open_page = [&] {
    auto p = std::make_unique<Page>(f);
    EXPECT_TRUE(p->open(f.key));
    return p;
  };
  {
    auto page = open_page();  // a binary message
    page->ws.binary(true);
    page->ws.write(net::buffer(std::string(R"({"id":1,"cmd":"x"})")));
    EXPECT_TRUE(page->closed_by_host());
  }
  {
    auto page = open_page();  // text that is not UTF-8
    page->send("{\"id\":1,\"cmd\":\"\xff\"}");
    EXPECT_TRUE(page->closed_by_host());
  }
  {
    auto page = open_page();  // a message that never ends
    page->ws.text(true);
    // The false marks a fragment that is not the last. The message stays open while the loop keeps
    // adding to it.
    page->ws.write_some(false, net::buffer(std::string(R"({"id":1,"cmd":"x","args":[)")));
    beast::error_code ec;
    // A hundred fragments 50 ms apart would take 5 seconds against a limit of 500 ms, so small
    // steady pieces must not extend the deadline.
    for (int i = 0; i < 100 && !ec; ++i) {
      page->ws.write_some(false, net::buffer(std::string("1,")), ec);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(page->closed_by_host());
    EXPECT_TRUE(ec);  // cut before all 100 fragments went out
  }
  {
    auto page = open_page();  // larger than any call may be: cut while it is still being sent
    beast::error_code ec;
    page->ws.text(true);
    // The error is collected and not checked, because the host may close while this write is still
    // going on and the write may then fail.
    page->ws.write(net::buffer(std::string(kMaxCallBytes + 16, ' ')), ec);
    EXPECT_TRUE(page->closed_by_host());
  }
  // None of them reached the dispatcher.
  EXPECT_EQ(f.rec->snapshot(), std::vector<std::string>{"x 7"});
}

TEST(PageSocketTest, EventsArriveOnTheSocket) {
  HttpFixture f;
  Page page(f);
  ASSERT_TRUE(page.open(f.key));
  // Pushed without naming a page, the event reaches an open page that has not listened for
  // anything. The host wraps it in an outer event member, which is how pages tell events from
  // replies.
  f.http.push_event(R"({"event":"early","handler":1,"id":1,"payload":null})");
  EXPECT_EQ(page.read(), R"({"event":{"event":"early","handler":1,"id":1,"payload":null}})");
  auto listen = page.call(1, "plugin:event|listen", R"({"event":"update-progress","handler":3})");
  ASSERT_TRUE(listen.contains("value"));
  f.events.emit("update-progress", "[5,10]");
  auto m = json::parse(page.read().value()).value();
  EXPECT_EQ(m["event"]["payload"], json::parse("[5,10]").value());
  EXPECT_EQ(m["event"]["handler"], 3);
}

// A page that never reads what it is sent is dropped: its backlog is bounded.
TEST(PageSocketTest, APageThatNeverReadsIsDropped) {
  HttpLimits limits;
  // One MiB of unread messages is allowed for each page, far below what the loop emits.
  limits.backlog_bytes = 1u << 20;
  HttpFixture f(make_command_key(), limits);
  Page idle(f);
  ASSERT_TRUE(idle.open(f.key));
  ASSERT_EQ(idle.call(1, "plugin:event|listen", R"({"event":"big","handler":1})").count("value"), 1u);
  const std::string payload = "\"" + std::string(10000, 'x') + "\"";
  for (int i = 0; i < 3000; ++i) f.events.emit("big", payload);  // 30 MB, far more than socket buffers hold
  int got = 0;
  while (idle.read()) ++got;
  // Reading starts after all events were emitted: what was already on its way still arrives, then
  // the socket ends. Fewer than 3,000 messages shows that the rest was given up.
  EXPECT_LT(got, 3000);
  // Another page is served as before.
  Page page(f);
  ASSERT_TRUE(page.open(f.key));
  EXPECT_EQ(page.call(2, "plugin:app|version")["value"], BRIVANE_VERSION);
}

// Hundreds of idle and slow connections do not stop the page's calls.
TEST(HttpHostTest, ManyIdleAndSlowConnectionsLeaveThePageServed) {
  HttpFixture f;
  std::vector<tcp::socket> idle, slow;
  for (int i = 0; i < 1000; ++i) idle.push_back(f.connect());
  // The header line is never finished, so each of these requests stays incomplete while it
  // receives one byte per round.
  const std::string partial = "GET / HTTP/1.1\r\nHost: " + f.host_header + "\r\nX-Slow: ";
  for (int i = 0; i < 500; ++i) {
    slow.push_back(f.connect());
    net::write(slow.back(), net::buffer(partial));
  }
  Page page(f);
  ASSERT_TRUE(page.open(f.key));
  for (std::uint32_t id = 1; id <= 50; ++id) {
    // The slow ones go on trickling a byte each.
    for (auto& s : slow) net::write(s, net::buffer("a", 1));
    EXPECT_EQ(page.call(id, "get_status")["value"], json::parse(R"({"ok":true})").value());
  }
  EXPECT_EQ(f.request(http::verb::get, "/index.html").status, 200);
  EXPECT_EQ(f.invoke(R"({"cmd":"get_status"})", f.key, f.origin).status, 200);
}

// At the cap, the oldest connection without the key makes room for a
// newcomer, so a page can always connect; a page that gave the key is
// never the one closed.
TEST(HttpHostTest, AtTheCapTheOldestConnectionWithoutTheKeyMakesRoom) {
  HttpLimits limits;
  limits.max_connections = 32;
  HttpFixture f(make_command_key(), limits);
  Page first(f);
  ASSERT_TRUE(first.open(f.key));
  std::vector<tcp::socket> idle;
  // With the keyed page, 100 more connections far exceed the cap of 32, so the host has to close
  // some of them, the oldest first.
  for (int i = 0; i < 100; ++i) idle.push_back(f.connect());
  // The host has closed the oldest idle ones: the first of them reads its end.
  beast::error_code ec;
  char byte;
  idle.front().read_some(net::buffer(&byte, 1), ec);
  EXPECT_EQ(ec, net::error::eof);
  Page second(f);
  ASSERT_TRUE(second.open(f.key));
  for (int i = 0; i < 100; ++i) idle.push_back(f.connect());
  EXPECT_EQ(first.call(1, "plugin:app|version")["value"], BRIVANE_VERSION);
  EXPECT_EQ(second.call(2, "plugin:app|version")["value"], BRIVANE_VERSION);
  EXPECT_EQ(f.request(http::verb::get, "/index.html").status, 200);
  // With every place taken by a page that gave the key, a newcomer is refused.
  std::vector<std::unique_ptr<Page>> pages;
  // The two pages opened earlier plus these 30 make 32, exactly the cap, and all have given the
  // key, so nothing is left that may be closed for a newcomer.
  for (int i = 0; i < 30; ++i) {
    pages.push_back(std::make_unique<Page>(f));
    ASSERT_TRUE(pages.back()->open(f.key)) << i;
  }
  auto late = f.connect();
  late.read_some(net::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
  EXPECT_EQ(first.call(3, "plugin:app|version")["value"], BRIVANE_VERSION);
}

TEST(HttpHostTest, ASlowRequestIsCutAtItsDeadline) {
  HttpLimits limits;
  limits.request = std::chrono::milliseconds(500);
  HttpFixture f(make_command_key(), limits);
  auto slow = f.connect();
  const std::string request = "GET / HTTP/1.1\r\nHost: " + f.host_header + "\r\n\r\n";
  beast::error_code ec;
  // One byte every 100 ms for about 40 bytes takes some 4 seconds. No pause is longer than the 500
  // ms limit, so the deadline has to cover the whole request and not the gap between bytes.
  for (std::size_t i = 0; i < request.size() && !ec; ++i) {
    net::write(slow, net::buffer(&request[i], 1), ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Cut before the request was whole: no page, the connection ended.
  auto r = HttpFixture::read_answer(slow);
  EXPECT_FALSE(r.ok);
  // An idle kept-alive connection ends too.
  auto kept = f.connect();
  EXPECT_FALSE(HttpFixture::read_answer(kept).ok);
}

// ---- The live notices over the page socket

namespace {

// Opens the page's socket; its reads give up after a while instead of hanging the test.
bool open_bounded(Page& page, const std::string& key) {
  timeval limit{20, 0};
  ::setsockopt(page.ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return page.open(key);
}

// The next event's message, kept aside or still to come; null when none comes.
json::Json next_event(Page& page) {
  // Events that reply() put aside arrived earlier, so they are handed out first, oldest first.
  // Other messages read on the way are dropped.
  if (!page.events.empty()) {
    auto m = json::parse(page.events.front()).value();
    page.events.erase(page.events.begin());
    return m["event"];
  }
  while (auto m = page.read()) {
    auto j = json::parse(*m).value();
    if (j.contains("event")) return j["event"];
  }
  return json::Json();
}

// The events that came before the reply to a call made now.
std::vector<std::string> events_before_reply(Page& page, std::uint32_t id) {
  // The call acts as a marker: what the host queued for this page before the reply arrives ahead
  // of it. An empty list therefore shows that nothing was sent, without waiting for a time-out.
  page.events.clear();
  page.call(id, "plugin:app|version");
  return std::exchange(page.events, {});
}

json::Json versions(std::uint64_t status, std::uint64_t output, std::uint64_t tubes = 1) {
  return json::Json{{"status", status}, {"output", output}, {"tubes", tubes}};
}

// Listens for the notices with call `id`; the first notice's event.
json::Json listen_live(Page& page, std::uint32_t id, std::uint32_t handler) {
  // The first notice may come before or after the reply to listen; reply() keeps early events, so
  // both orders work.
  const auto r = page.call(id, "plugin:event|listen", R"({"event":"live-changed","handler":)" + std::to_string(handler) + "}");
  EXPECT_TRUE(r.contains("value")) << r.dump();
  return next_event(page);
}

// The notices told these versions first, and a page's socket opened.
struct LiveFixture : HttpFixture {
  LiveNotices notices{events};
  Page a{*this};
  // Fatal assertions cannot be used in a constructor, so the result is stored and each test
  // asserts it first.
  bool opened = false;
  LiveFixture(std::uint64_t status, std::uint64_t output) {
    // Told before any page is open, so the first notice a page gets on listening must come from
    // versions the notices remember.
    notices.moved(status, output, 1);
    opened = open_bounded(a, key);
  }
};

}  // namespace

TEST(LiveNoticesTest, APageGetsTheVersionsWhenItListensThenOnlyWhenTheyMove) {
  LiveFixture f(3, 9);
  LiveNotices& notices = f.notices;
  Page& a = f.a;
  ASSERT_TRUE(f.opened);
  EXPECT_TRUE(events_before_reply(a, 1).empty());  // no notice before it listens
  json::Json e = listen_live(a, 2, 4);
  EXPECT_EQ(e["event"], "live-changed");
  EXPECT_EQ(e["handler"], 4);
  EXPECT_EQ(e["payload"], versions(3, 9));

  // Nothing moves: nothing is sent, the same versions told again included.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Telling the same versions again is not a move. The pause after it is longer than the gap
  // between notices, so a mistaken one would have had time to go out.
  notices.moved(3, 9, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events_before_reply(a, 3), std::vector<std::string>{});
  notices.moved(4, 9, 1);
  EXPECT_EQ(next_event(a)["payload"], versions(4, 9));
  notices.moved(4, 10, 1);
  EXPECT_EQ(next_event(a)["payload"], versions(4, 10));

  // A second page gets its own notice when it listens; the first gets none for it.
  Page b(f);
  ASSERT_TRUE(open_bounded(b, f.key));
  e = listen_live(b, 1, 1);
  EXPECT_EQ(e["handler"], 1);
  EXPECT_EQ(e["payload"], versions(4, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The second page's first notice is its own: the first page, which already has these versions,
  // must receive nothing more.
  EXPECT_EQ(events_before_reply(a, 4), std::vector<std::string>{});
  // Each page its own listeners only: one message each for a move.
  notices.moved(5, 10, 1);
  EXPECT_EQ(next_event(a)["handler"], 4);
  EXPECT_EQ(next_event(b)["handler"], 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events_before_reply(a, 5), std::vector<std::string>{});
  EXPECT_EQ(events_before_reply(b, 2), std::vector<std::string>{});
  // The tube colours alone moved: a notice too.
  notices.moved(5, 10, 2);
  EXPECT_EQ(next_event(a)["payload"], versions(5, 10, 2));
  EXPECT_EQ(next_event(b)["payload"], versions(5, 10, 2));

  // A page that goes takes its listeners with it.
  EXPECT_EQ(f.events.listener_count(), 2u);
  b.ws.close(websocket::close_code::normal);
  // The host notices the closing on its own thread, so the count is polled, at most 400 times 5
  // ms, about 2 seconds.
  for (int i = 0; i < 400 && f.events.listener_count() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(f.events.listener_count(), 1u);
  EXPECT_EQ(f.events.pages_listening("live-changed").size(), 1u);
}

// A run of changes: at most one notice per 40 ms, and the last one carries
// the final versions.
TEST(LiveNoticesTest, NoticesAreSpacedAndTheLastCarriesTheFinalVersions) {
  LiveFixture f(1, 1);
  LiveNotices& notices = f.notices;
  Page& a = f.a;
  ASSERT_TRUE(f.opened);
  ASSERT_EQ(listen_live(a, 1, 2)["payload"], versions(1, 1));

  constexpr int kMoves = 500;
  const auto begun = std::chrono::steady_clock::now();
  std::thread mover([&] {
    for (int i = 1; i <= kMoves; ++i) {
      // At the last step, 500, the versions are 6 and 501, the pair the reading loop waits for.
      notices.moved(1 + i / 100, 1 + i, 1);  // the output every time, the status now and then
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  mover.join();
  const auto ended = std::chrono::steady_clock::now();
  int count = 0;
  json::Json last;
  // Reads until the final pair arrives. A null event means that the socket ended without it, and
  // the test stops there instead of looping on.
  while (true) {
    json::Json e = next_event(a);
    ASSERT_FALSE(e.is_null()) << "no notice with the final versions after " << count;
    ++count;
    last = e["payload"];
    if (last == versions(1 + kMoves / 100, 1 + kMoves)) break;
  }
  // Sent from the first move on, to the trailing one after the last.
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(ended - begun) + kLiveNoticeGap;
  // If the run took 1,000 ms, the span is 1,040 ms and the most allowed is 1040 / 40 + 1 = 27
  // notices. The time is measured because the sleeps may last longer than asked.
  EXPECT_LE(count, span / kLiveNoticeGap + 1) << "over " << span.count() << " ms";
  // At least one notice must come during the run besides the final one, so holding everything back
  // until the end would fail.
  EXPECT_GE(count, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(events_before_reply(a, 2), std::vector<std::string>{});
}
