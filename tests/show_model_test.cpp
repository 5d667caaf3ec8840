// Reading the show-model records: object and array forms, widths, words.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/render.hpp"
#include "engine/show_model.hpp"
#include "json/json.hpp"

using namespace brivane;
using brivane::json::parse;
using brivane::json::read;
using brivane::json::ReadError;

// Feeds JSON literals to the show-model readers and checks which ones are accepted, what the
// records then hold, and where an error says it happened; the last test checks a newly built
// Engine instead. The reading tests go through read_text, which parses the text and then converts
// the parsed value to T. The two stages report differently: text that does not parse fails the
// running test, while a refused conversion comes back as an empty optional. A refusal expected by
// a test is therefore about the record's rules, not about JSON syntax. The tests share no state
// and can run in any order.
template <class T>
std::optional<T> read_text(const char* text, std::string* why = nullptr) {
  auto j = parse(text);
  EXPECT_TRUE(j) << text;
  ReadError err;
  auto v = read<T>(*j, err);
  // Filled after success as well as failure, so a caller should look at the returned optional
  // before relying on this text.
  if (why) *why = err.text();
  return v;
}

TEST(ShowModel, AcceptedOrRejected) {
  struct Case {
    const char* what;
    // Hides the record type, so one table can mix cases for different T.
    std::function<bool(const char*)> reads;
    const char* text;
    bool ok;
  };
  // These wrappers keep only the yes or no; the values read are checked in WhatIsRead.
  auto cue_value = [](const char* t) { return read_text<CueValue>(t).has_value(); };
  auto fixture = [](const char* t) { return read_text<FixtureOut>(t).has_value(); };
  auto executor = [](const char* t) { return read_text<ExecutorOut>(t).has_value(); };
  auto effect = [](const char* t) { return read_text<EffectSpec>(t).has_value(); };
  auto cue = [](const char* t) { return read_text<CueOut>(t).has_value(); };
  auto change = [](const char* t) { return read_text<ValueChange>(t).has_value(); };
  auto aim = [](const char* t) { return read_text<AimFixture>(t).has_value(); };
  auto look = [](const char* t) { return read_text<MatrixLook>(t).has_value(); };
  auto masters = [](const char* t) { return read_text<Masters>(t).has_value(); };
  // Records come as objects by key or as arrays by position: [1,"dimmer",5] is fixture 1, attr
  // "dimmer", value 5. Many rejected rows differ in one detail from an accepted one, so keep that
  // when adding rows. Integers must fit and be written as integers: 65535 reads, 70000 is refused
  // rather than wrapped to 4464, and 1.0 is refused too. An object may omit a fixture's colours,
  // but the array form needs all five slots, colours first.
  const Case cases[] = {
      {"16-bit max", cue_value, R"({"fixture":1,"attr":"dimmer","value":65535})", true},
      {"16-bit over", cue_value, R"({"fixture":1,"attr":"dimmer","value":70000})", false},
      {"fraction", cue_value, R"({"fixture":1,"attr":"dimmer","value":32768.5})", false},
      {"whole float for integer", cue_value, R"({"fixture":1,"attr":"dimmer","value":1.0})", false},
      {"exponent for integer", cue_value, R"({"fixture":1,"attr":"dimmer","value":1e2})", false},
      {"negative for unsigned", cue_value, R"({"fixture":1,"attr":"dimmer","value":-1})", false},
      {"string for integer", cue_value, R"({"fixture":"1","attr":"dimmer","value":1})", false},
      {"missing key", cue_value, R"({"fixture":1,"attr":"dimmer"})", false},
      {"extra key ignored", cue_value, R"({"fixture":1,"attr":"d","value":1,"x":[]})", true},
      {"array form", cue_value, R"([1,"dimmer",5])", true},
      {"array too short", cue_value, R"([1,"dimmer"])", false},
      {"array too long", cue_value, R"([1,"dimmer",5,6])", false},
      {"attr not a string", cue_value, R"([1,2,5])", false},
      {"not a record", cue_value, R"("x")", false},
      {"u32 max id", fixture, R"({"id":4294967295,"universe":1,"address":1,"channels":[]})", true},
      {"u32 over", fixture, R"({"id":4294967296,"universe":1,"address":1,"channels":[]})", false},
      {"fixture array needs all five", fixture, R"([1,1,1,[]])", false},
      {"fixture array of five", fixture, R"([[],1,1,1,[]])", true},
      {"colour of two bytes", fixture, R"([[[1,2]],1,1,1,[]])", false},
      {"colour byte 256", fixture, R"([[[1,2,256]],1,1,1,[]])", false},
      {"channel array form", fixture, R"([[],1,1,1,[["dimmer",false,0,true]]])", true},
      {"executor id 256", executor, R"({"id":256,"cues":[]})", false},
      {"executor id 0 reads", executor, R"({"id":0,"cues":[]})", true},
      {"priority negative", executor, R"({"id":1,"cues":[],"priority":-1})", true},
      {"priority past i32", executor, R"({"id":1,"cues":[],"priority":2147483648})", false},
      {"effect four keys", effect, R"({"kind":"circle","fixtures":[1],"beats":4,"size":1})", true},
      {"effect word object", effect, R"({"kind":{"wave":null},"fixtures":[],"beats":4,"size":1})", true},
      {"effect word object non-null", effect, R"({"kind":{"wave":1},"fixtures":[],"beats":4,"size":1})", false},
      {"effect word object two keys", effect, R"({"kind":{"wave":null,"pulse":null},"fixtures":[],"beats":4,"size":1})", false},
      {"effect word capitals", effect, R"({"kind":"Circle","fixtures":[],"beats":4,"size":1})", false},
      {"effect unknown word", effect, R"({"kind":"spin","fixtures":[],"beats":4,"size":1})", false},
      {"cue with only values", cue, R"([[]])", true},
      {"empty cue array", cue, R"([])", false},
      {"cue null matrix", cue, R"({"values":[],"matrix":null})", true},
      {"change without value", change, R"({"fixture":1,"attr":"dimmer"})", true},
      {"change array needs three", change, R"([1,"dimmer"])", false},
      {"change array null value", change, R"([1,"dimmer",null])", true},
      {"aim without window", aim,
       R"({"id":1,"x":0,"y":0,"h":3,"panDeg":540,"tiltDeg":270,"panOff":0,"tiltOff":0,"panSign":1,"tiltSign":1,"panRef":0,"calibrated":true})",
       false},
      {"look with follow", look,
       R"({"pattern":"rainbow","colors":[[255,0,0],[0,0,255]],"motion":"scroll","beats":4,"size":1,"dir":"left","level":1,"follow":[null,[3,4]]})",
       true},
      {"look bad motion", look,
       R"({"pattern":"rainbow","colors":[],"motion":"spin","beats":4,"size":1,"dir":"left","level":1})",
       false},
      {"masters missing fade", masters, R"({"speed":1,"size":1,"phase":0})", false},
      {"masters array", masters, R"([1,1,0,0.5])", true},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the label and text identify the row,
  // since this line is the same for all of them.
  for (const auto& c : cases) EXPECT_EQ(c.reads(c.text), c.ok) << c.what << ": " << c.text;
}

TEST(ShowModel, WhatIsRead) {
  // Mixes both channel forms in one list. The short arrays show that trailing slots may be left
  // out: ["pan"] leaves fine false, and ["pan",true] sets it through the second slot.
  auto f = read_text<FixtureOut>(
      R"({"id":7,"universe":2,"address":10,"channels":[{"attr":"dimmer","intensity":true,"default":65535},["pan"],["pan",true]]})");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->id, 7u);
  EXPECT_TRUE(f->colors.empty());
  // Must stop the test on a wrong size, because the lines below index up to 2.
  ASSERT_EQ(f->channels.size(), 3u);
  EXPECT_TRUE(f->channels[0].intensity);
  EXPECT_EQ(f->channels[0].default_value, 65535);
  EXPECT_FALSE(f->channels[0].fade);
  EXPECT_FALSE(f->channels[1].fine);
  EXPECT_TRUE(f->channels[2].fine);

  // The same effect in both forms, which fixes the array order as kind, fixtures, beats, size.
  auto e1 = read_text<EffectSpec>(R"({"kind":"colors","fixtures":[3,1],"beats":0.1,"size":1.5})");
  auto e2 = read_text<EffectSpec>(R"(["colors",[3,1],0.1,1.5])");
  ASSERT_TRUE(e1 && e2);
  EXPECT_EQ(e1->kind, EffectKind::Colors);
  EXPECT_EQ(e1->fixtures, e2->fixtures);
  // 0.1 has no exact binary form, so the comparison needs the float literal; against the double
  // 0.1 a float field would not be equal.
  EXPECT_EQ(e1->beats, 0.1f);
  EXPECT_TRUE(e1->colors.empty() && e2->colors.empty());

  // The outer array is the cue and the inner one its empty values list. That one slot is enough,
  // and the rest take their defaults.
  auto c = read_text<CueOut>(R"([[]])");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->values.empty() && c->effects.empty());
  EXPECT_FALSE(c->matrix);
  EXPECT_EQ(c->fade, 0.0f);

  auto v = read_text<ValueChange>(R"({"fixture":1,"attr":"dimmer"})");
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->value);

  // The window has to be present, as the table refuses a record without it. No "home" key is
  // given, so the 1 expected below is a default.
  auto a = read_text<AimFixture>(
      R"({"id":1,"x":0,"y":0,"h":3,"panDeg":540,"tiltDeg":270,"panOff":0,"tiltOff":0,"panSign":1,"tiltSign":-1,"panRef":0,"calibrated":true,"window":[0,0,0,0],"measured":5})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->home, 1);
  EXPECT_EQ(a->tilt_sign, -1.0f);

  auto l = read_text<MatrixLook>(
      R"({"pattern":"rainbow","colors":[[255,0,0],[0,0,255]],"motion":"scroll","beats":4,"size":1,"dir":"left","level":1,"follow":[null,[3,4]]})");
  ASSERT_TRUE(l);
  ASSERT_EQ(l->follow.size(), 2u);
  // A null keeps its place as an empty entry, so [3,4] stays at index 1 instead of moving down.
  EXPECT_FALSE(l->follow[0]);
  EXPECT_EQ(*l->follow[1], (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(l->dir, MatrixDir::Left);
}

TEST(ShowModel, ErrorNamesThePlace) {
  std::string why;
  // The first channel is valid and the second has a number for attr, so the path must count from
  // zero at both levels and reach [0].channels[1].attr. Searching for a substring leaves the rest
  // of the message free to change.
  EXPECT_FALSE(read_text<std::vector<FixtureOut>>(
      R"([{"id":1,"universe":1,"address":1,"channels":[{"attr":"a"},{"attr":5}]}])", &why));
  EXPECT_NE(why.find("[0].channels[1].attr"), std::string::npos) << why;
}

TEST(ShowModel, FloatsAreThirtyTwoBit) {
  // Slots are speed, size, phase, fade. Unlike integers, floats out of range are not refused:
  // 1e300 is far above the float maximum of about 3.4e38 and becomes infinity with its sign kept.
  // The whole number 3 is accepted for a float.
  auto m = read_text<Masters>(R"([0.1, 1e300, -1e300, 3])");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->speed, 0.1f);
  EXPECT_TRUE(std::isinf(m->size) && m->size > 0);
  EXPECT_TRUE(std::isinf(m->phase) && m->phase < 0);
}

TEST(EngineState, StartValues) {
  Engine e;
  // Guards the indexing in the loop, which runs to slot 9.
  ASSERT_EQ(e.executors.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& x = e.executors[i];
    // Ids count from 1 while slots count from 0, so slot 0 holds id 1 and slot 9 holds id 10.
    EXPECT_EQ(x.id, i + 1);
    EXPECT_FALSE(x.current);
    EXPECT_TRUE(x.cues.empty());
    EXPECT_EQ(x.next, 0u);
    EXPECT_EQ(x.level, 0.0f);
    EXPECT_FALSE(x.flash);
    EXPECT_EQ(x.priority, 0);
    EXPECT_EQ(x.started, 0u);
  }
  EXPECT_EQ(e.executor_out, std::vector<float>(10, 0.0f));
  EXPECT_EQ(e.bpm, 120.0f);
  EXPECT_EQ(e.master, 1.0f);
  EXPECT_EQ(e.speed, 1.0f);
  EXPECT_EQ(e.size, 1.0f);
  EXPECT_EQ(e.phase, 0.0f);
  EXPECT_EQ(e.fade, 0.0f);
  EXPECT_FALSE(e.blackout || e.frozen);
  EXPECT_EQ(e.clock, 0.0);
  EXPECT_EQ(e.beat, 0.0);
  // With no fixtures the rendered frame is empty. The next check runs after this call, so it also
  // requires that rendering here leaves last_frame unset.
  EXPECT_TRUE(rendered_frame(e).count == 0 && e.values.empty() && e.fixtures.empty());
  EXPECT_FALSE(e.last_frame || e.programmer_look || e.active_look);
  // ASSERT ends the test at the first nonzero byte, avoiding a separate failure for each one.
  for (const auto& u : e.universes)
    for (auto b : u) ASSERT_EQ(b, 0);
}
