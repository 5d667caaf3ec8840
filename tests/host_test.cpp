#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

#include <httplib.h>

#include "host/command_key.hpp"
#include "host/host.hpp"
#include "host/host_script.hpp"
#include "host/http_host.hpp"
#include "host/run.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace brivane::host;

namespace {

// A dispatcher that records what reaches it.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::atomic<bool> setup_ran{false};
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

SetupHook recording_setup(std::shared_ptr<Recorder> rec, std::chrono::milliseconds setup_time = {}) {
  return [rec, setup_time](const HostServices&) -> CommandDispatch {
    std::this_thread::sleep_for(setup_time);
    rec->setup_ran = true;
    return [rec](const std::string& name, std::string_view args) {
      {
        std::lock_guard lock(rec->mutex);
        rec->calls.push_back(name + " " + std::string(args));
      }
      if (name == "slow_background") std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (name == "bytes") return CommandResult::bytes(std::string("\x00\x01\xff", 3));
      if (name == "fails") return CommandResult::error("Ça ne va pas");
      return CommandResult::value("{\"ok\":true}");
    };
  };
}

struct Fixture {
  context::AppContext ctx = context::build_generated_context(context::embedded_asset_table());
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  HeadlessWindow window{"Brivane DMX"};
  EventHub events;
  Dispatcher dispatcher;
  Host host;
  explicit Fixture(std::chrono::milliseconds setup_time = {})
      : dispatcher(recording_setup(rec, setup_time), HostServices{},
                   [](std::string_view n) { return n == "slow_background"; }),
        host(ctx, window, dispatcher, events) {
    dispatcher.start();
  }
  CommandResult call(const std::string& name, const std::string& args = "{}") {
    std::promise<CommandResult> p;
    auto f = p.get_future();
    host.call(CallSite{}, name, args, std::nullopt, [&p](CommandResult r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

}  // namespace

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
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-here", 1);
  EXPECT_EQ(app_data_folder(), std::filesystem::path("/tmp/xdg-here/fr.brivaneevent.dmx"));
  setenv("XDG_DATA_HOME", "relative/path", 1);
  setenv("HOME", "/tmp/home-here", 1);
  EXPECT_EQ(app_data_folder(), std::filesystem::path("/tmp/home-here/.local/share/fr.brivaneevent.dmx"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(app_data_folder());
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

TEST(DispatcherTest, SetupFirstThenCallsInTheGivenOrder) {
  auto rec = std::make_shared<Recorder>();
  Dispatcher d(recording_setup(rec, std::chrono::milliseconds(100)), HostServices{},
               [](std::string_view n) { return n == "slow_background"; });
  std::vector<std::promise<void>> done(5);
  bool ran_before_setup = false;
  // Arrival order 3, 1, 0, 2, 4: run order must be 0..4.
  for (int seq : {3, 1, 0, 2, 4}) {
    d.submit(seq, "c" + std::to_string(seq), "{}", [&, seq](CommandResult) {
      if (!rec->setup_ran) ran_before_setup = true;
      done[seq].set_value();
    });
  }
  d.start();
  for (auto& p : done) p.get_future().wait();
  EXPECT_FALSE(ran_before_setup);
  EXPECT_EQ(rec->snapshot(), (std::vector<std::string>{"c0 {}", "c1 {}", "c2 {}", "c3 {}", "c4 {}"}));
}

TEST(DispatcherTest, AMissingCallDoesNotHoldUpThoseBehindIt) {
  auto rec = std::make_shared<Recorder>();
  Dispatcher d(recording_setup(rec), HostServices{}, {});
  d.start();
  std::promise<void> done;
  d.submit(0, "first", "{}", [](CommandResult) {});
  d.submit(2, "third", "{}", [&](CommandResult) { done.set_value(); });  // 1 never comes
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(rec->snapshot(), (std::vector<std::string>{"first {}", "third {}"}));
}

TEST(DispatcherTest, BackgroundCommandsDoNotBlockTheOthers) {
  auto rec = std::make_shared<Recorder>();
  Dispatcher d(recording_setup(rec), HostServices{}, [](std::string_view n) { return n == "slow_background"; });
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
      std::lock_guard lock(replies->m);
      replies->order.push_back(tag);
      if (replies->order.size() == 2) replies->all.set_value();
    };
  };
  auto all = replies->all.get_future();
  d.submit(std::nullopt, "slow_background", "{}", reply("slow"));
  d.submit(std::nullopt, "quick", "{}", reply("quick"));
  all.wait();
  std::lock_guard lock(replies->m);
  EXPECT_EQ(replies->order, (std::vector<std::string>{"quick", "slow"}));
}

TEST(HostCommands, BodiesAndRefusals) {
  Fixture f;
  EXPECT_EQ(f.call("plugin:app|version").body, "\"0.2.0\"");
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
  EXPECT_TRUE(f.rec->snapshot().empty());
  EXPECT_EQ(f.call("get_status").body, "{\"ok\":true}");
  EXPECT_EQ(f.rec->snapshot(), std::vector<std::string>{"get_status {}"});
}

TEST(HostCommands, ListenDeliversEventsUntilUnlisten) {
  Fixture f;
  std::vector<std::string> delivered;
  f.events.set_deliver([&](const std::string& m) { delivered.push_back(m); });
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
  EXPECT_EQ(f.call("plugin:event|unlisten", R"({"event":"update-progress","eventId":)" + id.body + "}").body, "null");
  f.events.emit("update-progress", "[20,100]");
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(f.call("plugin:event|listen", R"({"event":"bad name!","handler":1})").kind, CommandResult::Kind::Error);
}

// ---- Over HTTP on loopback (run inside the private network namespace).

namespace {

struct HttpFixture : Fixture {
  std::string key;
  HttpHost http;
  std::string origin;
  explicit HttpFixture(std::string k = make_command_key()) : key(std::move(k)), http(host, key) {
    EXPECT_TRUE(http.bind(0));
    events.set_deliver([this](const std::string& m) { http.push_event(m); });
    http.start();
    origin = "http://127.0.0.1:" + std::to_string(http.port());
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", http.port());
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Result invoke(const std::string& body, const std::string& with_key, const std::string& with_origin,
                         const std::string& seq = "") {
    auto c = client();
    httplib::Headers h = {{"X-Brivane-Seq", seq}};
    if (!with_origin.empty()) h.emplace("Origin", with_origin);
    // The key goes into the call's object (a body that does not parse is sent as it is).
    std::string sent = body;
    if (auto j = json::parse(body); j && j->is_object()) {
      (*j)["key"] = with_key;
      sent = json::dump_compact(*j);
    }
    return c.Post("/__brivane/invoke", h, sent, "application/json");
  }
  std::string token() const { return http.page_address().substr(http.page_address().find("#jeton=") + 7); }
};

}  // namespace

TEST(HttpHostTest, ServesThePageWithTheHostScriptAndNoKey) {
  HttpFixture f;
  auto c = f.client();
  auto r = c.Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(r->body.find(std::string(kInternalsName)), std::string::npos);
  EXPECT_EQ(r->body.find(f.key), std::string::npos);
  EXPECT_EQ(r->body.find(f.token()), std::string::npos);
  EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
  EXPECT_EQ(c.Get("/index.html")->status, 200);
  EXPECT_EQ(c.Get("/nothing-here.js")->status, 404);
  EXPECT_EQ(c.Get("/INDEX.HTML")->status, 404);
  EXPECT_EQ(c.Get("/../../etc/passwd")->status, 404);
  EXPECT_NE(f.http.page_address().find("http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(f.http.page_address().find(f.key), std::string::npos);
}

TEST(HttpHostTest, ForeignHostOrOriginIsRefused) {
  HttpFixture f;
  auto c = f.client();
  for (const char* host : {"evil.example:80", "localhost", "127.0.0.1", "127.0.0.2"}) {
    auto r = c.Get("/", {{"Host", host}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 421) << host;
  }
  for (const char* origin : {"", "http://evil.example", "null", "http://localhost"}) {
    auto r = f.invoke(R"({"cmd":"get_status"})", f.key, origin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << origin;
  }
  EXPECT_TRUE(f.rec->snapshot().empty());
}

TEST(HttpHostTest, ACallWithoutTheKeyIsNeverDispatched) {
  HttpFixture f;
  for (const std::string& k : {std::string(), std::string("x"), make_command_key(), f.key.substr(1) + "0"}) {
    auto r = f.invoke(R"({"cmd":"get_status","args":{}})", k, f.origin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(r->body.find("ok"), std::string::npos);
  }
  EXPECT_TRUE(f.rec->snapshot().empty());

  auto ok = f.invoke(R"({"cmd":"get_status","args":{"a":1}})", f.key, f.origin);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "{\"ok\":true}");
  EXPECT_EQ(f.rec->snapshot(), std::vector<std::string>{"get_status {\"a\":1}"});

  auto bytes = f.invoke(R"({"cmd":"bytes"})", f.key, f.origin);
  EXPECT_EQ(bytes->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes->body, std::string("\x00\x01\xff", 3));
  auto err = f.invoke(R"({"cmd":"fails"})", f.key, f.origin);
  EXPECT_EQ(err->status, 422);
  EXPECT_EQ(err->body, "Ça ne va pas");
  auto acl = f.invoke(R"({"cmd":"plugin:webview|print"})", f.key, f.origin);
  EXPECT_EQ(acl->status, 422);
  EXPECT_EQ(acl->body, "Command plugin:webview|print not allowed by ACL");
}

// Z85 has '%': a key that looks percent-encoded must still be the key.
TEST(HttpHostTest, KeysWithPercentSignsWork) {
  for (const char* k : {"ab%cdEFGHIJ0123456%7", "%41%42%43%44%45%46%4"}) {
    HttpFixture f(k);
    auto r = f.invoke(R"({"cmd":"get_status"})", f.key, f.origin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << k;
    auto c = f.client();
    auto session = c.Post("/__brivane/session", {{"Origin", f.origin}}, f.token(), "text/plain");
    EXPECT_EQ(json::parse(session->body).value()["key"], k);
  }
}

TEST(HttpHostTest, TheTokenIsTradedOnceForTheKey) {
  HttpFixture f;
  auto c = f.client();
  const httplib::Headers own = {{"Origin", f.origin}};
  EXPECT_EQ(c.Post("/__brivane/session", {{"Origin", "http://evil.example"}}, f.token(), "text/plain")->status, 403);
  EXPECT_EQ(c.Post("/__brivane/session", own, "0123456789abcdef0123456789abcdef", "text/plain")->status, 403);
  auto r = c.Post("/__brivane/session", own, f.token(), "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"key\":\"" + f.key + "\"}");
  EXPECT_EQ(c.Post("/__brivane/session", own, f.token(), "text/plain")->status, 403);
}

TEST(HttpHostTest, BadBodiesAreRefusedBeforeDispatch) {
  HttpFixture f;
  std::string deep(200, '[');
  deep += std::string(200, ']');
  // Without a readable key: refused as any other keyless call; with it: unreadable call.
  const std::pair<std::string, int> cases[] = {
      {"{", 403}, {"[]", 403}, {R"({"cmd":"get_status","args":)" + deep + "}", 403},
      {R"({"args":{}})", 400}, {R"({"cmd":1})", 400}};
  for (const auto& [body, status] : cases) {
    auto r = f.invoke(body, f.key, f.origin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status) << body.substr(0, 40);
  }
  EXPECT_EQ(f.invoke(R"({"cmd":"get_status"})", f.key, f.origin, "x1")->status, 400);
  EXPECT_TRUE(f.rec->snapshot().empty());
}

TEST(HttpHostTest, SequencedCallsRunInThePagesOrder) {
  HttpFixture f;
  std::vector<std::future<httplib::Result>> pending;
  for (int seq : {2, 0, 1}) {
    pending.push_back(std::async(std::launch::async, [&f, seq] {
      if (seq == 2) std::this_thread::sleep_for(std::chrono::milliseconds(0));
      else std::this_thread::sleep_for(std::chrono::milliseconds(100 * (seq + 1)));
      return f.invoke(R"({"cmd":"c)" + std::to_string(seq) + R"("})", f.key, f.origin, std::to_string(seq));
    }));
  }
  for (auto& p : pending) EXPECT_EQ(p.get()->status, 200);
  EXPECT_EQ(f.rec->snapshot(), (std::vector<std::string>{"c0 {}", "c1 {}", "c2 {}"}));
}

TEST(HttpHostTest, EventsArriveOnTheStream) {
  HttpFixture f;
  auto listen = f.invoke(R"({"cmd":"plugin:event|listen","args":{"event":"update-progress","handler":3}})", f.key,
                         f.origin);
  ASSERT_EQ(listen->status, 200);
  std::promise<std::string> got;
  bool set = false;
  std::string buffer;
  std::thread reader([&] {
    auto c = f.client();
    httplib::Request req;
    req.method = "POST";
    req.path = "/__brivane/events";
    req.headers = {{"Origin", f.origin}, {"Host", "127.0.0.1:" + std::to_string(f.http.port())}};
    req.body = f.key;
    req.content_receiver = [&](const char* data, size_t len, uint64_t, uint64_t) {
      buffer.append(data, len);
      if (!set && buffer.find("\n\n") != std::string::npos && buffer.find("data: ") != std::string::npos) {
        set = true;
        got.set_value(buffer);
        return false;
      }
      return true;
    };
    c.send(req);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  f.events.emit("update-progress", "[5,10]");
  auto fut = got.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::string text = fut.get();
  EXPECT_NE(text.find("\"payload\":[5,10]"), std::string::npos);
  EXPECT_NE(text.find("\"handler\":3"), std::string::npos);
  reader.join();
  // Without the key there is no stream.
  auto c = f.client();
  EXPECT_EQ(c.Post("/__brivane/events", {{"Origin", f.origin}}, "", "text/plain")->status, 403);
}
