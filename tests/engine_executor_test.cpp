// Executor playback: command sequences against the executor state.
#include <gtest/gtest.h>

#include <sstream>

#include "engine_rig.hpp"
#include "json/json.hpp"

using namespace brivane;
using namespace brivane::testing;

namespace {

// Executor 1: 3 cues, executor 2: 4 cues (fade 2 s), executor 3: none,
// executor 0 sent by the page (names no executor).
void standard_show(Rig& r) {
  std::vector<CueOut> three, four;
  for (std::uint16_t k = 0; k < 3; ++k) three.push_back(cue({{1, "dimmer", std::uint16_t(10000 * (k + 1))}}));
  for (std::uint16_t k = 0; k < 4; ++k) four.push_back(cue({{2, "dimmer", std::uint16_t(10000 * (k + 1))}}, 2.0f));
  r.show({par(1, 1, 1), par(2, 1, 5)},
         {executor(1, three, 0), executor(2, four, 1), executor(0, three, 0)});
}

// Runs "go 1; back 1; goto 1 5; cue 1 2; swap 1 2; level 1 0.5; flash 1 on;
// release 1"; returns the replies of the GOs as "t"/"f".
std::string run(Engine& e, const std::string& script) {
  std::string replies;
  std::stringstream ss(script);
  std::string step;
  while (std::getline(ss, step, ';')) {
    std::stringstream words(step);
    std::string op;
    words >> op;
    if (op.empty()) continue;
    int a = 0;
    words >> a;
    auto id = static_cast<std::uint8_t>(a);
    if (op == "go") {
      replies += exec_go(e, id) ? "t" : "f";
    } else if (op == "back") {
      exec_back(e, id);
    } else if (op == "goto" || op == "cue") {
      std::uint64_t index = 0;
      words >> index;
      op == "goto" ? exec_goto(e, id, index) : exec_cue(e, id, index);
    } else if (op == "swap") {
      int b = 0;
      words >> b;
      exec_swap(e, id, static_cast<std::uint8_t>(b));
    } else if (op == "level") {
      float v = 0;
      words >> v;
      exec_level(e, id, v);
    } else if (op == "flash") {
      std::string on;
      words >> on;
      exec_flash(e, id, on == "on");
    } else if (op == "release") {
      exec_release(e, id);
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }
  return replies;
}

std::string state(const ExecutorState& x) {
  std::ostringstream o;
  o << "cur=" << (x.current ? std::to_string(*x.current) : "-") << " next=" << x.next << " level=" << x.level
    << " flash=" << x.flash;
  return o.str();
}

}  // namespace

TEST(EngineExecutor, CommandSequences) {
  struct Case {
    const char* script;
    std::uint8_t id;
    const char* state;
    const char* replies;
    int stamps;  // go_counter after the script
  };
  const Case cases[] = {
      // GO from a closed fader lights it and says so; the next GO does not.
      {"go 1", 1, "cur=0 next=1 level=1 flash=0", "t", 1},
      {"go 1; go 1", 1, "cur=1 next=2 level=1 flash=0", "tf", 2},
      {"go 1; go 1; go 1; go 1", 1, "cur=0 next=1 level=1 flash=0", "tfff", 4},
      // GO on an empty list, an unknown id or id 0 starts nothing.
      {"go 3", 3, "cur=- next=0 level=0 flash=0", "f", 0},
      {"go 42", 1, "cur=- next=0 level=0 flash=0", "f", 0},
      {"go 0", 0, "cur=- next=0 level=0 flash=0", "f", 0},
      // BACK from cue 0 wraps to the last cue; without a current cue it does nothing.
      {"goto 2 0; back 2", 2, "cur=3 next=0 level=0 flash=0", "", 2},
      {"back 2", 2, "cur=- next=0 level=0 flash=0", "", 0},
      {"back 0", 0, "cur=- next=0 level=0 flash=0", "", 0},
      {"goto 1 1; back 1", 1, "cur=0 next=1 level=0 flash=0", "", 2},
      // GOTO beyond the list changes no cue but stamps.
      {"goto 1 5", 1, "cur=- next=0 level=0 flash=0", "", 1},
      {"goto 1 2", 1, "cur=2 next=0 level=0 flash=0", "", 1},
      // CUE only chooses the next cue.
      {"cue 1 2", 1, "cur=- next=2 level=0 flash=0", "", 0},
      {"cue 1 3", 1, "cur=- next=0 level=0 flash=0", "", 0},
      {"cue 1 2; go 1", 1, "cur=2 next=0 level=1 flash=0", "t", 1},
      // Faders: opening an idle executor shows cue `next` and stamps; moving it again only stores.
      {"level 1 0.5", 1, "cur=0 next=1 level=0.5 flash=0", "", 1},
      {"level 1 0.5; level 1 0.8", 1, "cur=0 next=1 level=0.8 flash=0", "", 1},
      {"level 1 0.001", 1, "cur=- next=0 level=0.001 flash=0", "", 0},
      {"level 1 7", 1, "cur=0 next=1 level=1 flash=0", "", 1},
      {"level 1 -3", 1, "cur=- next=0 level=0 flash=0", "", 0},
      // Opening a parked executor keeps its cue and stamps it.
      {"goto 1 2; level 1 0.5", 1, "cur=2 next=0 level=0.5 flash=0", "", 2},
      // GO on a parked executor plays the next cue at full.
      {"goto 1 1; go 1", 1, "cur=2 next=0 level=1 flash=0", "t", 2},
      {"go 1; level 1 0; go 1", 1, "cur=1 next=2 level=1 flash=0", "tt", 2},
      // Flash: idle executor shows `next` without advancing it.
      {"flash 1 on", 1, "cur=0 next=0 level=0 flash=1", "", 1},
      {"flash 1 on; flash 1 off", 1, "cur=- next=0 level=0 flash=0", "", 1},
      {"flash 1 on; level 1 0.5; flash 1 off", 1, "cur=0 next=0 level=0.5 flash=0", "", 1},
      {"flash 1 on; go 1", 1, "cur=0 next=1 level=0 flash=1", "f", 2},
      // Release remembers the cue, so the next GO replays it.
      {"goto 1 2; release 1", 1, "cur=- next=2 level=0 flash=0", "", 1},
      {"goto 1 2; release 1; go 1", 1, "cur=2 next=0 level=1 flash=0", "t", 2},
      // Commands other than GO and BACK create a missing executor, except for id 0.
      {"level 12 0.5", 12, "cur=- next=0 level=0.5 flash=0", "", 1},
      {"flash 0 on", 0, "cur=- next=0 level=0 flash=0", "", 0},
      {"level 0 1", 0, "cur=- next=0 level=0 flash=0", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Rig r;
    standard_show(r);
    EXPECT_EQ(run(r.e, c.script), c.replies);
    EXPECT_EQ(state(r.ex(c.id)), c.state);
    EXPECT_EQ(r.e.go_counter, static_cast<std::uint64_t>(c.stamps));
    EXPECT_EQ(r.e.executor_out.size(), r.e.executors.size());
  }
}

TEST(EngineExecutor, IdZeroChangesNothing) {
  Rig r;
  standard_show(r);
  const std::size_t count = r.e.executors.size();
  for (const char* s : {"go 0", "back 0", "goto 0 1", "cue 0 1", "level 0 1", "flash 0 on", "release 0",
                        "swap 0 1", "swap 1 0"}) {
    SCOPED_TRACE(s);
    run(r.e, s);
    EXPECT_EQ(state(r.ex(0)), "cur=- next=0 level=0 flash=0");
    EXPECT_EQ(state(r.ex(1)), "cur=- next=0 level=0 flash=0");
    EXPECT_EQ(r.e.go_counter, 0u);
    EXPECT_EQ(r.e.executors.size(), count);
  }
}

TEST(EngineExecutor, CreatedExecutorsGrowTheOutList) {
  Rig r;
  standard_show(r);
  run(r.e, "goto 12 0");
  EXPECT_EQ(r.e.executors.back().id, 12);
  EXPECT_EQ(r.e.executors.back().started, 1u);
  EXPECT_EQ(r.e.executor_out.size(), r.e.executors.size());
  // swap b = 0 may still create a; swap a = 0 creates nothing.
  run(r.e, "swap 13 0");
  EXPECT_EQ(r.e.executors.back().id, 13);
  const std::size_t count = r.e.executors.size();
  run(r.e, "swap 0 14");
  EXPECT_EQ(r.e.executors.size(), count);
}

TEST(EngineExecutor, SwapExchangesEverythingButTheId) {
  Rig r;
  standard_show(r);
  run(r.e, "go 1; level 2 0.5");
  r.frame();
  const float out1 = r.e.executor_out[0];
  EXPECT_GT(out1, 0.0f);
  run(r.e, "swap 1 2");
  const ExecutorState& a = r.e.executors[0];
  const ExecutorState& b = r.e.executors[1];
  EXPECT_EQ(a.id, 1);
  EXPECT_EQ(b.id, 2);
  EXPECT_EQ(a.cues.size(), 4u);
  EXPECT_EQ(b.cues.size(), 3u);
  EXPECT_EQ(a.priority, 1);
  EXPECT_EQ(b.priority, 0);
  EXPECT_FLOAT_EQ(a.level, 0.5f);
  EXPECT_FLOAT_EQ(b.level, 1.0f);
  EXPECT_EQ(r.e.executor_out[1], out1);
  // The swapped executors render with their new cue lists.
  r.frame(0.1);
  EXPECT_EQ(r.byte(1, 1), 39);  // executor 2 (3-cue list, cue 0 = 10000) at level 1
  run(r.e, "swap 3 3; swap 3 0");
  EXPECT_EQ(r.e.executors[2].id, 3);
}

TEST(EngineExecutor, GoDuringAFadeStartsFromTheHalfwayValues) {
  // Cue B sets dimmer 1 = 60000 and dimmer 2 = 40000 over 2 s; cue C sets
  // only dimmer 1 = 0.
  Rig r;
  r.show({par(1, 1, 1), par(2, 1, 5)},
         {executor(1, {cue({{1, "dimmer", 0}}), cue({{1, "dimmer", 60000}, {2, "dimmer", 40000}}, 2.0f),
                       cue({{1, "dimmer", 0}}, 2.0f)})});
  r.frame();
  exec_go(r.e, 1);  // cue 0 at once
  r.frame(0.5);
  exec_go(r.e, 1);  // into B
  r.frame(0.5);
  r.frame(0.5);  // 1 s into B
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 30000.0f);
  EXPECT_FLOAT_EQ(r.out(2, "dimmer"), 20000.0f);
  exec_go(r.e, 1);  // into C
  const ExecutorState& x = r.ex(1);
  EXPECT_FLOAT_EQ(keyed(r.e, x.from_values).at(AttrKey{1, "dimmer"}), 30000.0f);
  ASSERT_EQ(x.fade_outs.size(), 1u);
  EXPECT_FLOAT_EQ(keyed(r.e, x.fade_outs).at(AttrKey{2, "dimmer"}), 20000.0f);
  r.frame(0.5);  // a quarter into C
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 22500.0f);
  EXPECT_FLOAT_EQ(r.out(2, "dimmer"), 15000.0f);
  EXPECT_FLOAT_EQ(r.e.executor_out[0], 22500.0f / 65535.0f);
  r.frame(0.5);
  r.frame(0.5);
  r.frame(0.5);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 0.0f);
  EXPECT_FLOAT_EQ(r.out(2, "dimmer"), 0.0f);
}

TEST(EngineExecutor, GoFadesIntensitiesFromZeroAndMovesOthersFromTheStage) {
  Rig r;
  r.show({head(1, 1, 1)}, {executor(1, {cue({{1, "dimmer", 65535}, {1, "pan", 0}}, 2.0f)})});
  r.frame();
  exec_go(r.e, 1);
  EXPECT_FLOAT_EQ(keyed(r.e, r.ex(1).from_values).at(AttrKey{1, "dimmer"}), 0.0f);
  EXPECT_FLOAT_EQ(keyed(r.e, r.ex(1).from_values).at(AttrKey{1, "pan"}), 32768.0f);
  r.frame(0.5);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 16383.75f);
  EXPECT_FLOAT_EQ(r.out(1, "pan"), 24576.0f);
  EXPECT_EQ(r.byte(1, 5), 0x40);  // 16383.75 rounds to 16384
  EXPECT_EQ(r.byte(1, 6), 0x00);
  EXPECT_EQ(r.byte(1, 1), 0x60);  // pan 24576
}

TEST(EngineExecutor, AttributesWithoutFadeSnap) {
  Rig r;
  r.show({par(1, 1, 1)}, {executor(1, {cue({{1, "dimmer", 65535}, {1, "red", 65535}}, 2.0f)})});
  r.frame();
  exec_go(r.e, 1);
  r.frame(0.5);
  EXPECT_FLOAT_EQ(r.out(1, "red"), 65535.0f);
  EXPECT_FLOAT_EQ(r.out(1, "dimmer"), 16383.75f);
}

TEST(EngineExecutor, StatusReport) {
  Rig r;
  standard_show(r);
  r.frame();
  EXPECT_EQ(json::dump_compact(executor_status(r.e, 2)),
            R"({"id":3,"current":null,"next":null,"progress":1.0,"active":false,"level":0.0,"out":0.0})");
  EXPECT_EQ(json::dump_compact(executor_status(r.e, 0)),
            R"({"id":1,"current":null,"next":0,"progress":1.0,"active":false,"level":0.0,"out":0.0})");
  exec_go(r.e, 2);
  exec_level(r.e, 2, 0.3f);
  r.frame(0.5);
  EXPECT_EQ(json::dump_compact(executor_status(r.e, 1)),
            R"({"id":2,"current":0,"next":1,"progress":0.25,"active":true,"level":0.3,"out":0.011444267})");
  exec_level(r.e, 2, 0.0f);  // parked: not active, out 0
  EXPECT_EQ(json::dump_compact(executor_status(r.e, 1)),
            R"({"id":2,"current":0,"next":1,"progress":0.25,"active":false,"level":0.0,"out":0.0})");
  EXPECT_EQ(executors_status(r.e).size(), r.e.executors.size());
}

TEST(EngineExecutor, FreshEngineStatus) {
  Engine e;
  auto list = executors_status(e);
  ASSERT_EQ(list.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(list[i]["id"], i + 1);
    EXPECT_TRUE(list[i]["current"].is_null());
    EXPECT_EQ(list[i]["level"], 0.0);
    EXPECT_EQ(list[i]["out"], 0.0);
  }
  SharedEngine shared;
  EXPECT_EQ(get_output(shared), "{}");
}

TEST(EngineExecutor, TransitionsAgreeRightAfterANewShow) {
  // Right after a show is applied a transition reads the keyed maps; between
  // frames it reads the render buffers. Both must start the same fade.
  auto build = [](Rig& r) {
    FixtureOut h = head(2, 1, 20);
    r.show({par(1, 1, 1), h},
           {executor(1, {cue({{1, "dimmer", 50000}, {2, "dimmer", 30000}, {2, "pan", 100}, {9, "dimmer", 5}}),
                         cue({{1, "dimmer", 10000}, {2, "pan", 60000}, {1, "red", 7}, {2, "aim", 0}}, 3.0f),
                         cue({{2, "dimmer", 65535}, {2, "dimmer", 100}}, 2.0f)})});
  };
  for (int steps : {1, 2}) {
    Rig a, b;
    build(a);
    build(b);
    for (Rig* r : {&a, &b}) {
      r->frame();
      exec_level(r->e, 1, 0.8f);
      for (int k = 0; k < steps; ++k) {
        r->frame(0.5);
        exec_go(r->e, 1);
      }
      r->frame(0.7);
    }
    build(b);  // same show again: the next transition takes the keyed path
    exec_go(a.e, 1);
    exec_go(b.e, 1);
    EXPECT_EQ(keyed(a.e, a.ex(1).from_values), keyed(b.e, b.ex(1).from_values));
    EXPECT_EQ(keyed(a.e, a.ex(1).fade_outs), keyed(b.e, b.ex(1).fade_outs));
    a.frame(0.4);
    b.frame(0.4);
    EXPECT_EQ(output_map(a.e), output_map(b.e));
    EXPECT_EQ(a.e.executor_out, b.e.executor_out);
  }
}
