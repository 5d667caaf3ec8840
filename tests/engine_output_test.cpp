// get_output's reply on a table of rigs, byte for byte against replies kept
// in tests/expected/get_output_replies.txt (one "name<TAB>reply" line each).
// BRIVANE_RECORD_REPLIES=<file> writes the current replies there instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "engine_rig.hpp"

using namespace brivane;
using namespace brivane::testing;

namespace {

// Each case drives a rig into one state through its callback, and the single test compares what
// get_output then returns with the text stored under the case's name. reply_of gives every case
// its own Rig and SharedEngine, so no engine state passes from one case to the next and their
// order is free. The name is the lookup key, so it must be unique and hold no tab or line break.
struct Case {
  const char* name;
  std::function<void(Rig&)> build;
};

// Ids run on across universes: universe 1 gets heads 1 to 8 and pars 9 to 24, universe 2 heads 25
// to 32 and pars 33 to 48. Cases pick fixtures by these ids, so changing the counts changes what
// they test.
std::vector<FixtureOut> pars_and_heads(std::uint32_t universes) {
  std::vector<FixtureOut> patch;
  std::uint32_t id = 1;
  for (std::uint32_t u = 1; u <= universes; ++u) {
    for (std::uint32_t k = 0; k < 8; ++k) patch.push_back(head(id++, u, 1 + 7 * k));
    for (std::uint32_t k = 0; k < 16; ++k) patch.push_back(par(id++, u, 100 + 4 * k));
  }
  return patch;
}

const Case kCases[] = {
    {"nothing rendered", [](Rig&) {}},
    {"empty show rendered",
     [](Rig& r) {
       r.show({});
       r.frame();
     }},
    {"pars in a crossfade with programmer and pulse",
     [](Rig& r) {
       r.show({par(12, 1, 1), par(13, 1, 5), par(14, 0, 0)},
              {executor(1, {cue({{12, "dimmer", 255}, {13, "red", 40000}}, 1.0f),
                            cue({{12, "dimmer", 65535}, {13, "dimmer", 30001}}, 3.0f)})});
       r.frame();
       exec_go(r.e, 1);
       // Half of the 1 s fade has passed here, so the next GO starts from halfway values, such as
       // 127.5 for dimmer 12.
       r.frame(0.5);
       exec_go(r.e, 1);
       r.frame(0.37);
       set_values(r.e, {{14, "green", 1234}});
       pulse_attr(r.e, {13}, "blue", 65535, 5000);
       r.frame(0.02);
     }},
    {"aimed heads with effects",
     [](Rig& r) {
       AimSetup aim;
       for (std::uint32_t id : {1u, 2u, 3u}) {
         AimFixture a = calibrated_aim(id);
         a.home = static_cast<std::uint16_t>(id);
         a.x = static_cast<float>(id) - 2.0f;
         aim.fixtures.push_back(a);
       }
       aim.points = {AimPoint{1, 1.5f, 2.0f}, AimPoint{2, -3.0f, 0.25f}, AimPoint{3, 0.0f, 7.0f}};
       auto patch = pars_and_heads(2);
       r.show(patch, {executor(2, {cue({{1, "aim", 3}, {4, "dimmer", 50000}, {20, "red", 7}}, 2.0f)})}, aim);
       set_effects(r.e, {EffectSpec{EffectKind::Circle, {4, 5, 6}, 4, 1.5f, {}},
                         EffectSpec{EffectKind::Chase, {9, 10, 11, 12}, 2, 1, {}}});
       r.frame();
       // Opening the idle executor starts its first cue, so no GO is needed; the reply is taken
       // 0.91 s into the 2 s fade.
       exec_level(r.e, 2, 0.7f);
       r.frame(0.61);
       r.frame(0.3);
     }},
    {"names to escape, empty names, unpatched and repeated fixtures",
     [](Rig& r) {
       FixtureOut odd;
       odd.id = 7;
       odd.universe = 3;
       odd.address = 10;
       // The first and last channels share one name but are given different defaults, so the reply
       // also depends on how a repeated key is handled.
       odd.channels = {chan("a\"b\\c", false, false, 100), chan("é"), chan(""), chan("tab\there", false, false, 9),
                       chan(std::string("bad\xff utf8"), false, false, 77), chan("\x01"), chan("a\"b\\c")};
       FixtureOut unpatched = par(8, 0, 0);
       unpatched.channels[1].default_value = 4242;
       FixtureOut again = par(7, 3, 40);
       r.show({odd, unpatched, again});
       r.frame();
     }},
    {"a new show before its first frame",
     [](Rig& r) {
       r.show({par(1, 1, 1), head(2, 1, 10)}, {executor(1, {cue({{1, "dimmer", 60000}, {2, "pan", 100}})})});
       exec_go(r.e, 1);
       r.frame(0.1);
       // No frame follows, so the reply is taken while the new show is still unrendered.
       r.show({par(3, 1, 1)});
     }},
    {"a show sent again with its patch unchanged",
     [](Rig& r) {
       auto patch = pars_and_heads(1);
       r.show(patch, {executor(1, {cue({{3, "dimmer", 60000}}, 1.0f)})});
       exec_go(r.e, 1);
       r.frame(0.1);
       r.frame(0.3);
       // Only 0.4 s has been rendered, so the show arrives again before the 1 s fade can end.
       r.show(patch, {executor(1, {cue({{3, "dimmer", 60000}}, 1.0f)})});
       r.frame(0.2);
     }},
    {"values past both ends",
     [](Rig& r) {
       FixtureOut f = par(1, 1, 1);
       f.channels.push_back(chan("zoom", false, false, 65535));
       r.show({f}, {executor(1, {cue({{1, "dimmer", 65535}})}), executor(2, {cue({{1, "dimmer", 65535}})})});
       set_effects(r.e, {EffectSpec{EffectKind::Pulse, {1}, 1, 3, {}}});
       exec_go(r.e, 1);
       exec_go(r.e, 2);
       set_master(r.e, 0.5f);
       r.frame(0.25);
     }},
};

std::string reply_of(const Case& c) {
  SharedEngine shared;
  Rig rig;
  c.build(rig);
  {
    // The inner scope ends before get_output is called, so the mutex is free if that call locks
    // it.
    std::lock_guard lock(shared.mutex);
    shared.engine = rig.e;
  }
  return get_output(shared);
}

// A file that cannot be opened gives an empty map, which the caller's size check turns into a
// failure. Lines without a tab are skipped, and a repeated name keeps its last reply.
std::map<std::string, std::string> kept_replies() {
  const char* root = std::getenv("BRIVANE_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/tests/expected/get_output_replies.txt", std::ios::binary);
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

}  // namespace

TEST(EngineOutput, RepliesByteForByteAsKept) {
  if (const char* record = std::getenv("BRIVANE_RECORD_REPLIES")) {
    std::ofstream out(record, std::ios::binary);
    for (const Case& c : kCases) out << c.name << '\t' << reply_of(c) << '\n';
    // Skipping ends the test here, so a recording run never counts as a passed comparison.
    GTEST_SKIP() << "replies recorded in " << record;
  }
  const auto kept = kept_replies();
  // With distinct case names, equal counts plus a successful lookup for each case also rule out
  // leftover replies.
  ASSERT_EQ(kept.size(), std::size(kCases));
  for (const Case& c : kCases) {
    auto it = kept.find(c.name);
    ASSERT_NE(it, kept.end()) << c.name;
    EXPECT_EQ(reply_of(c), it->second) << c.name;
  }
}
