// Tube settings: LED placement, the wiring generator, the picture, the
// validation with its warnings, the JSON forms and tubes.json.
#include <gtest/gtest.h>

#include "support/shared_cases.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <random>

#include "json/json.hpp"
#include "tubes/tube_config.hpp"

using namespace brivane;

namespace {

// Only name, universe and address have to be given. The row always runs Up, and every tube left at
// the defaults sits at matrix position 1, so a test that reads warnings must pass distinct
// positions or it also gets place warnings.
Tube tube(std::string name, std::uint32_t universe, std::uint32_t address, std::uint32_t led = 10,
          TubeZone zone = TubeZone::Matrix, std::uint32_t pos = 1) {
  return {std::move(name), zone, pos, led, TubeDir::Up, universe, address};
}

// Everything except the tube table keeps its default, so a refusal or warning seen through this
// helper comes from the rows passed in.
TubesConfig with_tubes(std::vector<Tube> tubes) {
  TubesConfig s = default_tubes_config();
  s.tubes = std::move(tubes);
  return s;
}

// Folds the result into one string: the literal "ok" when the check accepts, otherwise the message
// it wrote. Warnings are dropped, so "ok" can still mean a table with overlapping tubes.
std::string check_error(const TubesConfig& s) {
  std::string error;
  auto c = check_tubes_config(s, &error);
  return c ? std::string("ok") : error;
}

using TempDir = brivane::test::TempFolder;

using brivane::test::write_file;

}  // namespace

// Addresses count channels from 1, slots hold offsets from 0, and an LED takes three channels. At
// 170 LEDs a universe uses 510 channels: address 508 is offset 507 and 507 + 3 = 510 just fits,
// while address 511 is offset 510 and would end at 513, so that LED opens the next universe at
// offset 0.
TEST(TubeLayout, PlacementEdges) {
  struct Case {
    std::uint32_t universe, address, count, px;
    std::size_t index;
    LedSlot slot;
  } cases[] = {
      {0, 511, 1, 170, 0, {1, 0}},    // no room left: next universe
      {0, 508, 1, 170, 0, {0, 507}},  // exactly room for one
      {0, 1, 171, 170, 170, {1, 0}},  // the 171st LED starts universe 1
      {0, 1, 3, 0, 2, {2, 0}},        // 0 LEDs per universe counts as 1
      {0, 0, 1, 170, 0, {0, 0}},      // address 0 counts as 1
      {5, 1, 2, 1000, 1, {5, 3}},     // above 170 counts as 170
      {0, 1, 11, 10, 10, {1, 0}},
  };
  for (const auto& c : cases) {
    auto slots = layout_tube_leds(c.universe, c.address, c.count, c.px);
    // Has to be an ASSERT: with too short a list, the indexing on the next line would read past
    // its end.
    ASSERT_EQ(slots.size(), c.count);
    EXPECT_EQ(slots[c.index], c.slot) << c.universe << "/" << c.address << " x" << c.count;
  }
}

// The cases the page's copy of the layout passes too.
TEST(TubeLayout, SharedCases) {
  const json::Json table = test::shared_cases("tube_layout.json");
  // An empty list would make the loop below pass without testing anything.
  ASSERT_FALSE(table["packing"].empty());
  for (const json::Json& c : table["packing"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    json::Json got = json::Json::array();
    auto number = [&](const char* key) { return c[key].get<std::uint32_t>(); };
    for (const LedSlot& slot : layout_tube_leds(number("universe"), number("address"), number("count"),
                                                number("pxPerUniverse")))
      got.push_back({slot.universe, slot.offset});
    // The JSON side lists each LED as a [universe, offset] pair in wiring order, so both the
    // values and their order have to match.
    EXPECT_EQ(got, c["leds"]);
  }
}

TEST(TubeGenerator, SharedCases) {
  const json::Json table = test::shared_cases("tube_layout.json");
  const json::Json& generator = table["generator"];
  ASSERT_FALSE(generator["cases"].empty());
  for (const json::Json& c : generator["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto g = test::case_record<Generator>(generator["base"], c["generator"]);
    const auto rows = generate_tube_table(g, c["pxPerUniverse"].get<std::uint32_t>());
    // The rows are written to text and parsed again, so the comparison is between two parsed
    // values and also covers the writer of the tube list.
    auto got = json::parse(json::dump_compact(tube_list_json(rows)));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c["tubes"]);
  }
}

TEST(TubeLayout, NoLedStraddlesAUniverse) {
  // The fixed seed repeats the same 500 rounds on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    // The ranges step just outside the valid ones on purpose: 0 to 171 LEDs per universe,
    // addresses 0 to 513 and counts from 0, so the clamping and the empty list are exercised too.
    const std::uint32_t px = rng() % 172, address = rng() % 514, count = rng() % 600;
    // Channels one universe may use after clamping, 3 at the least and 510 at the most. The
    // leftover channels 511 and 512 stay unused even with 170 LEDs.
    const std::uint64_t cap = 3 * std::clamp<std::uint32_t>(px, 1, 170);
    auto slots = layout_tube_leds(3, address, count, px);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      ASSERT_LE(slots[i].offset + 3, cap);
      if (i > 0) {
        const auto& prev = slots[i - 1];
        // An LED has two legal places: three channels after its predecessor, or offset 0 of the
        // very next universe. Anything else would be a gap, an overlap or a skipped universe.
        const bool same = slots[i].universe == prev.universe && slots[i].offset == prev.offset + 3;
        const bool next = slots[i].universe == prev.universe + 1 && slots[i].offset == 0;
        ASSERT_TRUE(same || next);
      }
    }
  }
}

TEST(TubeGenerator, DefaultTable) {
  auto s = default_tubes_config();
  ASSERT_EQ(s.tubes.size(), 26u);
  // Each start follows from the LEDs before it, 120 per tube and 170 per universe. Tube 3 comes
  // after 240 LEDs: 240 - 170 = 70 LEDs into universe 1, so channel 3 * 70 + 1 = 211. Tube 26
  // comes after 3000 LEDs: 17 * 170 = 2890 leaves 110, giving universe 17 and channel 331.
  const struct {
    std::size_t i;
    std::uint32_t universe, address;
  } starts[] = {{0, 0, 1}, {1, 0, 361}, {2, 1, 211}, {3, 2, 61}, {25, 17, 331}};
  for (const auto& e : starts) {
    EXPECT_EQ(s.tubes[e.i].name, "Tube " + std::to_string(e.i + 1));
    EXPECT_EQ(s.tubes[e.i].pos, e.i + 1);
    EXPECT_EQ(s.tubes[e.i].led, 120u);
    EXPECT_EQ(s.tubes[e.i].universe, e.universe) << e.i;
    EXPECT_EQ(s.tubes[e.i].address, e.address) << e.i;
  }
  std::string error;
  auto check = check_tubes_config(s, &error);
  ASSERT_TRUE(check) << error;
  EXPECT_EQ(check->tubes, 26u);
  EXPECT_EQ(check->leds, 3120u);
  // The range is first and last universe, both included. The last of the 3120 LEDs has index 3119,
  // and 3119 / 170 rounds down to 18.
  EXPECT_EQ(check->universes, (std::array<std::uint32_t, 2>{0, 18}));
  EXPECT_TRUE(check->warnings.empty());
}

// Rows come out in wiring order, so right to left starts at tube 4 while name and position still
// count from the left. Serpentine alternates along the wiring, beginning with Up at the first
// wired tube. The separate tubes follow with their own numbering, length and direction.
TEST(TubeGenerator, SerpentineRightToLeftWithSeparateTubes) {
  Generator g{4, 120, GeneratorOrder::RightToLeft, GeneratorDir::Serpentine, 2, 10, TubeDir::Down,
              Addressing::Continuous, 0, 1};
  auto rows = generate_tube_table(g, 170);
  // The separate tubes continue the same chain: 4 * 120 = 480 LEDs precede the first one, and 480
  // - 2 * 170 = 140 LEDs into universe 2 is channel 421. Ten LEDs later comes channel 451.
  const std::vector<Tube> want = {
      {"Tube 4", TubeZone::Matrix, 4, 120, TubeDir::Up, 0, 1},
      {"Tube 3", TubeZone::Matrix, 3, 120, TubeDir::Down, 0, 361},
      {"Tube 2", TubeZone::Matrix, 2, 120, TubeDir::Up, 1, 211},
      {"Tube 1", TubeZone::Matrix, 1, 120, TubeDir::Down, 2, 61},
      {"À part 1", TubeZone::Apart, 1, 10, TubeDir::Down, 2, 421},
      {"À part 2", TubeZone::Apart, 2, 10, TubeDir::Down, 2, 451},
  };
  EXPECT_EQ(rows, want);
}

TEST(TubeGenerator, OnePerUniverseAndStartAddress) {
  Generator g = default_generator();
  g.count = 4;
  g.addressing = Addressing::OnePerUniverse;
  auto rows = generate_tube_table(g, 170);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].universe, i);
    EXPECT_EQ(rows[i].address, 1u);
  }
  // 200 LEDs do not fit in 170, so each tube occupies two universes and the next one starts on the
  // universe after its last LED: 0, 2, 4, 6.
  g.led = 200;
  rows = generate_tube_table(g, 170);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i].universe, 2 * i);
  // An empty row still moves to the next universe.
  g.led = 0;
  rows = generate_tube_table(g, 170);
  EXPECT_EQ(rows[3].universe, 3u);

  g = default_generator();
  g.address = 0;
  // An address below the range is raised to 1; the 600 further down is lowered to 512 instead of
  // being refused. The generator clamps where the check on a stored table reports an error.
  EXPECT_EQ(generate_tube_table(g, 170)[0].address, 1u);
  g.address = 600;
  rows = generate_tube_table(g, 170);
  // Continuous: channel 512 leaves no room, so the first row moves to channel 1 of the next universe.
  EXPECT_EQ(rows[0].universe, 1u);
  EXPECT_EQ(rows[0].address, 1u);
  EXPECT_EQ(rows[1].universe, 1u);
  // The first row moved to channel 1 of universe 1 and its 120 LEDs fill channels 1 to 360.
  EXPECT_EQ(rows[1].address, 361u);
  // One per universe: each row keeps the start as given.
  g.addressing = Addressing::OnePerUniverse;
  rows = generate_tube_table(g, 170);
  EXPECT_EQ(rows[0].universe, 0u);
  EXPECT_EQ(rows[0].address, 512u);
  EXPECT_EQ(rows[1].universe, 2u);  // its LEDs went to universe 1
  EXPECT_EQ(rows[1].address, 512u);
}

// The generator places rows arithmetically; each continuous row must start
// just after the last LED that layout_tube_leds gives the row before.
TEST(TubeGenerator, ContinuousRowsFollowTheLayout) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    Generator g = default_generator();
    g.count = 1 + rng() % 6;
    g.led = rng() % 400;
    g.extra_count = rng() % 3;
    g.extra_led = rng() % 50;
    g.universe = rng() % 5;
    g.address = rng() % 520;
    const std::uint32_t px = rng() % 175;
    auto rows = generate_tube_table(g, px);
    // Running cursor of the expected chain. The address is clamped up front as the generator does,
    // because the random start covers 0 to 519.
    std::uint32_t u = g.universe, a = std::clamp<std::uint32_t>(g.address, 1, 512);
    for (const Tube& row : rows) {
      // A row without LEDs takes the cursor as it stands, even where no LED would fit any more,
      // and leaves it unmoved for the next row. It also has to be skipped here because front() and
      // back() need a non-empty list.
      if (row.led == 0) {
        ASSERT_EQ(row.universe, u);
        ASSERT_EQ(row.address, a);
        continue;
      }
      auto slots = layout_tube_leds(u, a, row.led, px);
      // A row reports where its first LED really lands, which differs from the cursor when too
      // little room was left in the universe.
      ASSERT_EQ(row.universe, slots.front().universe);
      ASSERT_EQ(row.address, slots.front().offset + 1);
      u = slots.back().universe;
      // The last LED's offset counts from 0, so 3 moves to the next LED and 1 more turns it into
      // an address: offset 357 gives 361. The result may lie past the usable channels, and the
      // next layout call then moves on to a new universe.
      a = slots.back().offset + 4;
    }
  }
}

TEST(TubeGenerator, HugeCountsNeedNoLayoutList) {
  Generator g = default_generator();
  g.count = 2;
  // The count fits in 32 bits, but its 12,000,000,000 channels do not, so intermediate channel
  // arithmetic needs a wider type. The value is also far too large to list LED by LED.
  g.led = 4000000000u;
  auto rows = generate_tube_table(g, 170);
  // 4e9 LEDs from channel 1: the last one is LED index 3999999999 of 170 per universe.
  EXPECT_EQ(rows[1].universe, 3999999999u / 170);
  // The last LED has remainder 129, so it starts at offset 387 and the next free address is 3 *
  // 129 + 4 = 391.
  EXPECT_EQ(rows[1].address, 3 * (3999999999u % 170) + 4);
}

// Points sit at the middle of their cell. The expected fractions are exact in binary, which is why
// plain equality on floats works here.
TEST(TubePicture, Coordinates) {
  // A lone matrix column is centred at x 0.5, and two LEDs split the height into halves with
  // centres 0.25 and 0.75. Direction Up puts the first LED at the small y; Down swaps the two.
  auto up = tube_led_coordinates({{"A", TubeZone::Matrix, 1, 2, TubeDir::Up, 0, 1}});
  ASSERT_EQ(up[0].size(), 2u);
  EXPECT_EQ(up[0][0], (LedPoint{0, 0, 0.5f, 0.25f}));
  EXPECT_EQ(up[0][1], (LedPoint{0, 1, 0.5f, 0.75f}));
  auto down = tube_led_coordinates({{"A", TubeZone::Matrix, 1, 2, TubeDir::Down, 0, 1}});
  EXPECT_EQ(down[0][0].y, 0.75f);
  EXPECT_EQ(down[0][1].y, 0.25f);
  // Separate tubes lie end to end along x at y 0. Two tubes get half the width each, and two LEDs
  // halve that again: centres 0.125 and 0.375 for the first, 0.625 and 0.875 for the second.
  auto apart = tube_led_coordinates({{"P", TubeZone::Apart, 1, 2, TubeDir::Up, 0, 1},
                                     {"Q", TubeZone::Apart, 2, 2, TubeDir::Up, 0, 1}});
  EXPECT_EQ(apart[0][0], (LedPoint{0, 0, 0.125f, 0.0f}));
  EXPECT_EQ(apart[0][1].x, 0.375f);
  EXPECT_EQ(apart[1][0], (LedPoint{1, 0, 0.625f, 0.0f}));
  EXPECT_EQ(apart[1][1].x, 0.875f);
  // Matrix columns share the width by the largest matrix pos; a tube at pos 0
  // sits in column 0; a tube without LEDs still has one point.
  auto grid = tube_led_coordinates({{"A", TubeZone::Matrix, 4, 1, TubeDir::Up, 0, 1},
                                    {"B", TubeZone::Matrix, 0, 0, TubeDir::Up, 0, 1}});
  // Position 4 is column 3 counted from 0, and its centre is 3.5 of 4 columns.
  EXPECT_EQ(grid[0][0].x, 3.5f / 4.0f);
  EXPECT_EQ(grid[0][0].column, 3u);
  ASSERT_EQ(grid[1].size(), 1u);
  EXPECT_EQ(grid[1][0].column, 0u);
}

// Several cases break two rules at once to pin the order: gamma before brightness, LED count
// before address, address before universe. Rows are taken in table order, so a valid A lets the
// check reach B.
TEST(TubeCheck, FirstFailureWins) {
  auto base = default_tubes_config;
  struct Case {
    const char* what;
    std::function<void(TubesConfig&)> edit;
    const char* message;
  } cases[] = {
      {"gamma 0.5", [](TubesConfig& s) { s.gamma = 0.5f; }, "ok"},
      {"gamma 3", [](TubesConfig& s) { s.gamma = 3.0f; }, "ok"},
      {"gamma first", [](TubesConfig& s) { s.gamma = 0.4f; s.brightness = 2.0f; },
       "Le gamma doit être entre 0,5 et 3"},
      {"gamma infinite", [](TubesConfig& s) { s.gamma = INFINITY; }, "Le gamma doit être entre 0,5 et 3"},
      {"brightness", [](TubesConfig& s) { s.brightness = -0.01f; }, "La luminosité doit être entre 0 et 100 %"},
      {"brightness 0", [](TubesConfig& s) { s.brightness = 0.0f; }, "ok"},
      {"px 0", [](TubesConfig& s) { s.px_per_universe = 0; }, "Entre 1 et 170 LED par univers"},
      {"px 171", [](TubesConfig& s) { s.px_per_universe = 171; }, "Entre 1 et 170 LED par univers"},
      {"led 0", [](TubesConfig& s) { s.tubes = {tube("A", 0, 1, 0)}; }, "« A » : entre 1 et 2000 LED"},
      {"led 2001", [](TubesConfig& s) { s.tubes = {tube("A", 0, 1, 2001)}; }, "« A » : entre 1 et 2000 LED"},
      {"led 2000", [](TubesConfig& s) { s.tubes = {tube("A", 0, 1, 2000)}; }, "ok"},
      {"address 0", [](TubesConfig& s) { s.tubes = {tube("A", 0, 0)}; },
       "« A » : l'adresse doit être entre 1 et 512"},
      {"address 513", [](TubesConfig& s) { s.tubes = {tube("A", 0, 513)}; },
       "« A » : l'adresse doit être entre 1 et 512"},
      {"universe 32768", [](TubesConfig& s) { s.tubes = {tube("A", 32768, 1)}; }, "« A » : univers trop grand"},
      {"universe 32767", [](TubesConfig& s) { s.tubes = {tube("A", 32767, 1)}; }, "ok"},
      {"led before address", [](TubesConfig& s) { s.tubes = {tube("A", 0, 0, 0)}; },
       "« A » : entre 1 et 2000 LED"},
      {"table order", [](TubesConfig& s) { s.tubes = {tube("A", 0, 1), tube("B", 40000, 0)}; },
       "« B » : l'adresse doit être entre 1 et 512"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one edit from leaking into the next.
    TubesConfig s = base();
    c.edit(s);
    EXPECT_EQ(check_error(s), c.message) << c.what;
  }
}

// A node carries at most the program's 64 universes; a table with more LEDs
// than they hold is refused before any layout (5,000 tubes of 2,000 LEDs once
// slowed the frame loop to a quarter of its rate).
TEST(TubeCheck, TheOutputUniversesBoundTheLeds) {
  // All tubes share universe 0, address 1, so they overlap completely and still count in full. The
  // limit is on the sum of LEDs, not on the universes the table spans.
  auto tubes_of = [](std::size_t count, std::uint32_t led, std::uint32_t px = 170) {
    std::vector<Tube> tubes;
    for (std::size_t i = 0; i < count; ++i) tubes.push_back(tube("T" + std::to_string(i + 1), 0, 1, led));
    TubesConfig s = with_tubes(std::move(tubes));
    s.px_per_universe = px;
    return s;
  };
  TubesConfig full = tubes_of(5, 2000);
  // 5 * 2000 + 880 = 10880 = 64 * 170 is the largest accepted total; one LED more is refused.
  full.tubes.push_back(tube("Last", 0, 1, 880));
  EXPECT_EQ(check_error(full), "ok") << "64 universes of 170 LEDs: 10880";
  full.tubes.back().led = 881;
  EXPECT_EQ(check_error(full), "Trop de LED (10881) : 64 univers de 170 LED en portent au plus 10880");
  // The bound follows the configured LEDs per universe, 64 * 10 = 640 here.
  EXPECT_EQ(check_error(tubes_of(1, 641, 10)), "Trop de LED (641) : 64 univers de 10 LED en portent au plus 640");
  EXPECT_EQ(check_error(tubes_of(1, 640, 10)), "ok");
  EXPECT_EQ(check_error(tubes_of(5000, 2000)),
            "Trop de LED (10000000) : 64 univers de 170 LED en portent au plus 10880");
  // The per-tube checks still come first.
  TubesConfig both = tubes_of(5000, 2000);
  // The fault is in the last of the 5000 rows, so the rows are walked to the end before the total
  // is judged.
  both.tubes[4999].address = 0;
  EXPECT_EQ(check_error(both), "« T5000 » : l'adresse doit être entre 1 et 512");
}

TEST(TubeCheck, WarningsAndUniverses) {
  std::string error;
  // Uses EXPECT because an ASSERT returns without a value and will not compile in a lambda that
  // returns one. A refused table gives an empty list, with the failure already recorded.
  auto warnings = [&](std::vector<Tube> tubes) {
    auto c = check_tubes_config(with_tubes(std::move(tubes)), &error);
    EXPECT_TRUE(c) << error;
    return c ? c->warnings : std::vector<std::string>{};
  };
  // Same start, whatever the lengths.
  EXPECT_EQ(warnings({tube("T1", 0, 1, 5, TubeZone::Matrix, 1), tube("T2", 0, 1, 50, TubeZone::Matrix, 2)}),
            std::vector<std::string>{"« T1 » et « T2 » utilisent les mêmes canaux"});
  // Overlapping by two channels only: no warning.
  EXPECT_TRUE(warnings({tube("A", 0, 1, 5, TubeZone::Matrix, 1), tube("B", 0, 2, 5, TubeZone::Matrix, 2)}).empty());
  // Seven tubes on one start: five warnings, the first tube with the second to the sixth.
  std::vector<Tube> seven;
  // Distinct positions keep place warnings out, so the count below covers shared channels alone.
  for (int i = 1; i <= 7; ++i) seven.push_back(tube("T" + std::to_string(i), 0, 1, 3, TubeZone::Matrix, i));
  auto w = warnings(seven);
  // Six tubes clash with T1, but the list stops at five and the pair with T7 is left out.
  ASSERT_EQ(w.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(w[i], "« T1 » et « T" + std::to_string(i + 2) + " » utilisent les mêmes canaux");
  // A later tube running into an earlier one pairs with the holder first.
  w = warnings({tube("A", 0, 31, 10, TubeZone::Matrix, 1), tube("B", 0, 1, 20, TubeZone::Matrix, 2),
                tube("C", 0, 1, 1, TubeZone::Matrix, 3)});
  // A holds channels 31 to 60. B runs from 1 to 60 and first meets A at channel 31, giving the
  // pair A and B. C starts at channel 1, which B holds, so it pairs with B and not with A.
  EXPECT_EQ(w, (std::vector<std::string>{"« A » et « B » utilisent les mêmes canaux",
                                         "« B » et « C » utilisent les mêmes canaux"}));
  // Places: P, Q, R at matrix pos 5; an apart tube at pos 5 is elsewhere.
  w = warnings({tube("P", 0, 1, 1, TubeZone::Matrix, 5), tube("Q", 0, 4, 1, TubeZone::Matrix, 5),
                tube("S", 0, 7, 1, TubeZone::Apart, 5), tube("R", 0, 10, 1, TubeZone::Matrix, 5)});
  // Each tube is paired with the previous one at the same place, so R is named with Q rather than
  // P. The addresses 1, 4, 7 and 10 leave three channels per LED, so no channel warning mixes in.
  EXPECT_EQ(w, (std::vector<std::string>{"« P » et « Q » sont à la même place (5)",
                                         "« Q » et « R » sont à la même place (5)"}));
  // Channel warnings come before place warnings.
  w = warnings({tube("A", 0, 1, 1, TubeZone::Matrix, 1), tube("B", 0, 1, 1, TubeZone::Matrix, 1)});
  EXPECT_EQ(w, (std::vector<std::string>{"« A » et « B » utilisent les mêmes canaux",
                                         "« A » et « B » sont à la même place (1)"}));

  auto none = check_tubes_config(with_tubes({}), &error);
  ASSERT_TRUE(none);
  // An empty table is valid, and with no LED there is no first or last universe, hence null
  // instead of a pair.
  EXPECT_EQ(json::dump_compact(tube_check_json(*none)), R"({"tubes":0,"leds":0,"universes":null,"warnings":[]})");
  // Spilled LEDs count in the range, beyond the universe limit too.
  auto spill = check_tubes_config(with_tubes({tube("A", 32767, 508, 2)}), &error);
  ASSERT_TRUE(spill);
  // The limit applies to the start universe alone. From address 508 only one LED fits, so the
  // second goes to universe 32768 and the table is still accepted.
  EXPECT_EQ(spill->universes, (std::array<std::uint32_t, 2>{32767, 32768}));
}

// The generator settings still say 26 tubes while the table has one row: both are stored as they
// are, and writing does not regenerate the table.
TEST(TubesJson, WrittenInDeclarationOrderWithShortestFloats) {
  TubesConfig s = with_tubes({{"Tube 1", TubeZone::Apart, 2, 3, TubeDir::Down, 4, 5}});
  // Neither 0.1 nor 2.2 is exact as a float. The writer must give the shortest text that reads
  // back to the same float, not the longer digits of its value as a double.
  s.brightness = 0.1f;
  s.gamma = 2.2f;
  s.color_order = ColorOrder::Grb;
  EXPECT_EQ(json::dump_compact(tubes_config_json(s)),
            R"({"nodeId":"tubes","brightness":0.1,"colorOrder":"GRB","gamma":2.2,"pxPerUniverse":170,)"
            R"("generator":{"count":26,"led":120,"order":"leftToRight","dir":"up","extraCount":0,)"
            R"("extraLed":120,"extraDir":"up","addressing":"continuous","universe":0,"address":1},)"
            R"("tubes":[{"name":"Tube 1","zone":"apart","pos":2,"led":3,"dir":"down","universe":4,"address":5}]})");
  s.brightness = 1.0f;
  // A whole number keeps its ".0" in a float field, so the text still shows it as a float.
  EXPECT_NE(json::dump_compact(tubes_config_json(s)).find(R"("brightness":1.0,)"), std::string::npos);
}

TEST(TubesJson, StartUpReader) {
  const std::string good = json::dump_pretty(tubes_config_json(default_tubes_config()));
  // What the writer produces must be read back as an equal configuration.
  ASSERT_EQ(parse_tubes_config(good), default_tubes_config());
  // Ten generator values in the order the object form writes its keys; the tube row below does the
  // same with seven.
  const std::string gen = R"([26,120,"leftToRight","up",0,120,"up","continuous",0,1])";
  const std::string tube_row = R"(["A","matrix",1,10,"down",0,1])";
  // Records may be objects or arrays in declaration order, and arrays need the exact length. In
  // objects unknown keys are ignored, but missing or repeated ones are refused. Float fields take
  // whole numbers, whereas integer fields refuse even 170.0. An enum word may also be the single
  // key of an object whose value is null.
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"arrays", "[\"n\",0.5,\"BGR\",1,170," + gen + ",[" + tube_row + "]]", true},
      {"word object", R"({"nodeId":"n","brightness":1,"colorOrder":{"RGB":null},"gamma":1,"pxPerUniverse":170,"generator":)" + gen + R"(,"tubes":[],"extra":[1,2]})", true},
      {"six values", "[\"n\",0.5,\"BGR\",1,170," + gen + "]", false},
      {"eight values", "[\"n\",0.5,\"BGR\",1,170," + gen + ",[],1]", false},
      {"generator of nine", R"(["n",1,"RGB",1,170,[26,120,"leftToRight","up",0,120,"up","continuous",0],[]])", false},
      {"tube of eight", "[\"n\",1,\"RGB\",1,170," + gen + ",[[\"A\",\"matrix\",1,10,\"down\",0,1,2]]]", false},
      {"extraDir serpentine", R"(["n",1,"RGB",1,170,[26,120,"leftToRight","up",0,120,"serpentine","continuous",0,1],[]])", false},
      {"empty generator", R"({"nodeId":"n","brightness":1,"colorOrder":"RGB","gamma":1,"pxPerUniverse":170,"generator":{},"tubes":[]})", false},
      {"no generator", R"({"nodeId":"n","brightness":1,"colorOrder":"RGB","gamma":1,"pxPerUniverse":170,"tubes":[]})", false},
      {"duplicate key", R"({"nodeId":"n","nodeId":"m","brightness":1,"colorOrder":"RGB","gamma":1,"pxPerUniverse":170,"generator":)" + gen + R"(,"tubes":[]})", false},
      {"fractional integer", "[\"n\",1,\"RGB\",1,170.0," + gen + ",[]]", false},
      {"negative", "[\"n\",1,\"RGB\",1,-1," + gen + ",[]]", false},
      {"lower-case order", "[\"n\",1,\"rgb\",1,170," + gen + ",[]]", false},
      {"trailing text", "[\"n\",1,\"RGB\",1,170," + gen + ",[]] x", false},
      {"byte-order mark", "\xEF\xBB\xBF[\"n\",1,\"RGB\",1,170," + gen + ",[]]", false},
      {"not UTF-8", "[\"n\xFF\",1,\"RGB\",1,170," + gen + ",[]]", false},
      {"empty", "  ", false},
      {"null", "null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tubes_config(c.text).has_value(), c.ok) << c.what;
}

TEST(TubesJson, LoadFallsBackToDefaults) {
  TempDir dir;
  const auto path = dir.path() / "tubes.json";
  const TubesConfig defaults = default_tubes_config();
  // No path at all is treated like a missing file.
  EXPECT_EQ(load_tubes_config(std::nullopt), defaults);
  EXPECT_EQ(load_tubes_config(path), defaults);  // missing
  TubesConfig mine = with_tubes({});
  mine.node_id = "mine";
  mine.gamma = 2.2f;
  // Saving returns an error text on failure and nothing on success, so ASSERT_FALSE means the file
  // was written.
  ASSERT_FALSE(save_tubes_config(path, mine));
  // No temporary file may stay beside the saved one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tubes.tmp"));
  EXPECT_EQ(load_tubes_config(path), mine);  // empty table accepted, used as stored
  mine.gamma = 4.0f;                          // read, then refused by the check
  // Saving does not validate: a gamma of 4 is stored without complaint and turned down only when
  // loading.
  ASSERT_FALSE(save_tubes_config(path, mine));
  EXPECT_EQ(load_tubes_config(path), defaults);
  const std::string before = json::dump_pretty(tubes_config_json(mine));
  // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);  // never rewritten
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // a folder is no file
  EXPECT_EQ(load_tubes_config(path), defaults);
}

TEST(TubesJson, AStoredTableTooBigForTheOutputsGivesTheDefaults) {
  TempDir dir;
  const auto path = dir.path() / "tubes.json";
  TubesConfig huge = with_tubes({});
  // 5000 * 2000 is 10,000,000 LEDs against the 10880 that fit, while each row by itself is valid.
  for (int i = 0; i < 5000; ++i) huge.tubes.push_back(tube("T", 0, 1, 2000));
  ASSERT_FALSE(save_tubes_config(path, huge));  // as an older version may have stored it
  EXPECT_EQ(load_tubes_config(path), default_tubes_config());
}

TEST(TubesJson, SaveFailureGivesTheSystemText) {
  TempDir dir;
  write_file(dir.path() / "plain", "x");
  // A path that goes through a regular file as if it were a folder fails with ENOTDIR, and the
  // caller must get the system's own wording for that error.
  auto failure = save_tubes_config(dir.path() / "plain" / "tubes.json", default_tubes_config());
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, std::strerror(ENOTDIR));
}

TEST(TubeTestJson, ReadAndWrite) {
  struct Case {
    const char* text;
    bool ok;
    // Fields the kind does not use stay at zero in the expected value, so equality also shows that
    // the reader leaves them alone.
    TubeTest test;
  } cases[] = {
      {R"({"type":"identify","tube":3,"other":1})", true, {TubeTestKind::Identify, 3, {}}},
      {R"({"type":"chase"})", true, {TubeTestKind::Chase, 0, {}}},
      {R"({"type":"gradient"})", true, {TubeTestKind::Gradient, 0, {}}},
      {R"({"type":"color","rgb":[255,0,7]})", true, {TubeTestKind::Color, 0, {255, 0, 7}}},
      {R"(["identify",18446744073709551615])", true, {TubeTestKind::Identify, 18446744073709551615ull, {}}},
      {R"(["color",[1,2,3]])", true, {TubeTestKind::Color, 0, {1, 2, 3}}},
      {R"(["chase"])", true, {TubeTestKind::Chase, 0, {}}},
      {R"(["chase",1])", false, {}},
      {R"({"tube":1})", false, {}},
      {R"({"type":"blink"})", false, {}},
      {R"({"type":"identify"})", false, {}},
      {R"({"type":"identify","tube":-1})", false, {}},
      {R"({"type":"color","rgb":[300,0,0]})", false, {}},
      {R"({"type":"color","rgb":[256,0,0]})", false, {}},
      {R"({"type":"color","rgb":[1,2]})", false, {}},
      {R"("chase")", false, {}},
      {R"(3)", false, {}},
      {R"(true)", false, {}},
      {R"([])", false, {}},
  };
  for (const auto& c : cases) {
    auto j = json::parse(c.text);
    // Every text is valid JSON, so a refusal further down comes from the reader and not from the
    // parser.
    ASSERT_TRUE(j) << c.text;
    TubeTest t;
    json::ReadError err;
    const bool ok = read_tube_test(*j, t, err);
    EXPECT_EQ(ok, c.ok) << c.text;
    // The value is compared only when reading succeeded as expected; a wrong outcome was already
    // recorded above. A refusal must come with a non-empty message.
    if (ok && c.ok) {
      EXPECT_EQ(t, c.test) << c.text;
    } else if (!ok) {
      EXPECT_FALSE(err.text().empty()) << c.text;
    }
  }
  EXPECT_EQ(json::dump_compact(tube_test_json({TubeTestKind::Identify, 4, {}})), R"({"type":"identify","tube":4})");
  // Only the fields belonging to the kind are written, so the tube number 4 set here disappears
  // for a chase.
  EXPECT_EQ(json::dump_compact(tube_test_json({TubeTestKind::Chase, 4, {}})), R"({"type":"chase"})");
  EXPECT_EQ(json::dump_compact(tube_test_json({TubeTestKind::Color, 0, {1, 2, 3}})),
            R"({"type":"color","rgb":[1,2,3]})");
}
