// The tube commands over the outputs' state, the settings in force and tubes.json.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "artnet/output_state.hpp"
#include "json/json.hpp"
#include "tubes/tube_state.hpp"

using namespace brivane;

namespace {

// Checks the commands that change, preview and generate the tube setup, in the places a change
// must reach: the live output, the stored settings and the JSON file. A test builds a Fixture,
// which starts on the default settings with its maps built and nothing on disk, then calls a
// command and compares the reply's flag and text before looking at those places. Passing
// std::nullopt as the path keeps the disk out of a test.
struct Fixture {
  SharedEngine engine;
  SharedOutputs outputs;
  // Refers into outputs, so it has to be declared after it. Tests read the live state here while
  // the commands reach it through live_tubes(outputs).
  TubeOutput& tubes = outputs.state.tubes;
  TubesState state;
  std::filesystem::path dir;
  std::filesystem::path path;
  Fixture() {
    // The counter separates fixtures within one process and the process id separates test runs
    // going on at the same time.
    static int n = 0;
    dir = std::filesystem::temp_directory_path() / ("tubes-cmd-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // Clears what an earlier process with the same id may have left. The folder is not created
    // here, so its existence later shows that a command wrote something.
    std::filesystem::remove_all(dir);
    path = dir / "data" / "tubes.json";
    state.config = default_tubes_config();
    rebuild_tube_maps(tubes, state.config);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Differs from the defaults in both tube count and brightness, so a change applied halfway shows
// up in a comparison.
TubesConfig three_tubes() {
  TubesConfig s = default_tubes_config();
  s.tubes.resize(3);
  s.brightness = 0.25f;
  return s;
}

}  // namespace

TEST(TubeCommands, SetTubesConfigAppliesStoresAndSaves) {
  Fixture fx;
  auto r = set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, default_tubes_config());
  ASSERT_EQ(r.ok, true) << r.body;
  // 26 tubes of 120 LEDs make 3120 LEDs; at 170 LEDs per universe they need 19 universes, 0 to 18.
  // The preview holds three bytes per LED, hence 9360.
  EXPECT_EQ(r.body, R"({"tubes":26,"leds":3120,"universes":[0,18],"warnings":[]})");
  EXPECT_EQ(tube_preview(fx.engine, live_tubes(fx.outputs)).size(), 9360u);

  TubesConfig s = three_tubes();
  // Putting the third tube on the first one's channels earns a warning, not a refusal: the
  // settings are still applied and saved. Two tubes' worth of distinct channels, 240 LEDs, reach
  // into universe 1.
  s.tubes[2].universe = s.tubes[0].universe;
  s.tubes[2].address = s.tubes[0].address;
  r = set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, s);
  EXPECT_EQ(r.body, R"({"tubes":3,"leds":360,"universes":[0,1],"warnings":["« Tube 1 » et « Tube 3 » utilisent les mêmes canaux"]})");
  EXPECT_EQ(fx.tubes.config, s);
  EXPECT_EQ(fx.tubes.leds.slots.size(), 3u);
  EXPECT_EQ(fx.tubes.points.size(), 3u);
  EXPECT_EQ(fx.state.config, s);
  EXPECT_EQ(file_text(fx.path), json::dump_pretty(tubes_config_json(s)));
  // A finished save must leave no temporary file beside tubes.json.
  EXPECT_FALSE(std::filesystem::exists(fx.dir / "data" / "tubes.tmp"));
  EXPECT_EQ(load_tubes_config(fx.path), s);  // what the next start reads
  EXPECT_EQ(get_tubes_config(fx.state).body, json::dump_compact(tubes_config_json(s)));
}

TEST(TubeCommands, InvalidSettingsChangeNothing) {
  Fixture fx;
  ASSERT_EQ(set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, default_tubes_config()).ok, true);
  const std::string saved = file_text(fx.path);
  TubesConfig bad = three_tubes();
  // Just this field is out of range. The other differences from the defaults would reveal settings
  // that were applied before the check failed.
  bad.gamma = 0.2f;
  auto r = set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, bad);
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Le gamma doit être entre 0,5 et 3");
  EXPECT_EQ(fx.tubes.config, default_tubes_config());
  EXPECT_EQ(fx.tubes.leds.slots.size(), 26u);
  EXPECT_EQ(fx.state.config, default_tubes_config());
  EXPECT_EQ(file_text(fx.path), saved);
  // The check alone gives the same verdict and text as the full command, without being handed any
  // state.
  r = check_tubes(bad);
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Le gamma doit être entre 0,5 et 3");
}

TEST(TubeCommands, ATableTooBigForTheOutputsIsRefusedBeforeSaving) {
  Fixture fx;
  ASSERT_EQ(set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, default_tubes_config()).ok, true);
  const std::string saved = file_text(fx.path);
  // 5000 tubes of 2000 LEDs make 10000000 LEDs, against 64 × 170 = 10880 that fit. The refusal has
  // to come before the save, so the file is compared as well as both copies in memory.
  TubesConfig huge = default_tubes_config();
  huge.tubes.assign(5000, huge.tubes[0]);
  for (auto& t : huge.tubes) t.led = 2000;
  auto r = set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, huge);
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Trop de LED (10000000) : 64 univers de 170 LED en portent au plus 10880");
  EXPECT_EQ(file_text(fx.path), saved);
  EXPECT_EQ(fx.state.config, default_tubes_config());
  EXPECT_EQ(fx.tubes.leds.slots.size(), 26u);
}

TEST(TubeCommands, WithoutDataFolderNothingIsWritten) {
  Fixture fx;
  auto r = set_tubes_config(live_tubes(fx.outputs), fx.state, std::nullopt, three_tubes());
  EXPECT_EQ(r.ok, true);
  EXPECT_EQ(fx.state.config, three_tubes());
  EXPECT_FALSE(std::filesystem::exists(fx.dir));
}

TEST(TubeCommands, SaveFailureAfterApplying) {
  Fixture fx;
  std::filesystem::create_directories(fx.dir);
  // A plain file where the data folder should be makes the save fail with ENOTDIR. The temporary
  // stream closes at the end of the statement, so the file exists before the command runs.
  std::ofstream(fx.dir / "data") << "not a folder";
  auto r = set_tubes_config(live_tubes(fx.outputs), fx.state, fx.path, three_tubes());
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, std::strerror(ENOTDIR));
  // A failed save is reported, yet the new settings stay in force in both the stored and the live
  // state.
  EXPECT_EQ(get_tubes_config(fx.state).body, json::dump_compact(tubes_config_json(three_tubes())));
  EXPECT_EQ(fx.tubes.config, three_tubes());
}

TEST(TubeCommands, TestsAcrossSettingsChanges) {
  Fixture fx;
  const MonoTime t0 = MonoTime{} + std::chrono::hours(2);
  // Tube numbers in a test count from 0, so with three tubes number 5 is out of range and number 2
  // is the last valid one.
  set_tube_test(fx.tubes, TubeTest{TubeTestKind::Identify, 5, {}}, t0);
  ASSERT_TRUE(fx.tubes.test);
  set_tubes_config(live_tubes(fx.outputs), fx.state, std::nullopt, three_tubes());
  EXPECT_FALSE(fx.tubes.test);  // tube 5 is gone

  set_tube_test(fx.tubes, TubeTest{TubeTestKind::Identify, 2, {}}, t0);
  set_tubes_config(live_tubes(fx.outputs), fx.state, std::nullopt, three_tubes());
  EXPECT_TRUE(fx.tubes.test);  // tube 2 still exists

  // A chase names no single tube, so it outlives a change of the table, and keeping its start time
  // means it does not jump back to the first tube.
  set_tube_test(fx.tubes, TubeTest{TubeTestKind::Chase, 0, {}}, t0);
  set_tubes_config(live_tubes(fx.outputs), fx.state, std::nullopt, default_tubes_config());
  ASSERT_TRUE(fx.tubes.test);
  EXPECT_EQ(fx.tubes.test->second, t0);  // keeps its start

  // Setting a test does not check the tube number: 99 is stored as given and is dropped at the
  // next settings change, which finds 26 tubes.
  set_tube_test(fx.tubes, TubeTest{TubeTestKind::Identify, 99, {}}, t0 + std::chrono::seconds(1));
  EXPECT_EQ(fx.tubes.test->first.tube, 99u);
  EXPECT_EQ(fx.tubes.test->second, t0 + std::chrono::seconds(1));
  set_tubes_config(live_tubes(fx.outputs), fx.state, std::nullopt, default_tubes_config());
  EXPECT_FALSE(fx.tubes.test);

  set_tube_test(fx.tubes, TubeTest{TubeTestKind::Gradient, 0, {}}, t0);
  set_tube_test(fx.tubes, std::nullopt, t0);
  EXPECT_FALSE(fx.tubes.test);
}

TEST(TubeCommands, PreviewShowsTheRunningTest) {
  Fixture fx;
  set_tube_test(fx.tubes, TubeTest{TubeTestKind::Color, 0, {9, 8, 7}});
  auto r = tube_preview(fx.engine, live_tubes(fx.outputs));
  ASSERT_EQ(r.size(), 9360u);
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 6), (std::vector<std::uint8_t>{9, 8, 7, 9, 8, 7}));
  TubesConfig none = default_tubes_config();
  // An empty table is accepted and gives an empty preview, even with a test still set.
  none.tubes.clear();
  set_tubes_config(live_tubes(fx.outputs), fx.state, std::nullopt, none);
  EXPECT_TRUE(tube_preview(fx.engine, live_tubes(fx.outputs)).empty());
}

TEST(TubeCommands, GenerateTubesStoresNothing) {
  Fixture fx;
  Generator g = default_generator();
  // Tube 2 starts after the 120 × 3 = 360 channels of tube 1, at address 361.
  g.count = 2;
  auto r = generate_tubes(g, 170);
  EXPECT_EQ(r.body,
            R"([{"name":"Tube 1","zone":"matrix","pos":1,"led":120,"dir":"up","universe":0,"address":1},)"
            R"({"name":"Tube 2","zone":"matrix","pos":2,"led":120,"dir":"up","universe":0,"address":361}])");
  EXPECT_EQ(fx.state.config, default_tubes_config());
  g.count = 4294967295u;  // would exhaust memory
  r = generate_tubes(g, 170);
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "Trop de tubes : 10000 au plus");
  // The limit applies to the sum: 9999 + 1 = 10000 is still allowed.
  g.count = 9999;
  g.extra_count = 1;
  EXPECT_EQ(generate_tubes(g, 0).ok, true);
}
