// Library search: normalisation, kind words, scores, filters, limits and order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "library/library.hpp"
#include "library/library_search.hpp"
#include "support/library_files.hpp"

namespace {

using brivane::LibraryIndex;
using brivane::LibrarySearchHit;
using brivane::normalize_search_text;
using brivane::search_library;
using Kinds = std::optional<std::vector<std::string>>;

TEST(NormalizeSearchText, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Projecteur LED-Par 64 (RGBW)", "projecteur led par 64 rgbw"},
      {"Fumée", "fumee"},
      {"Straße", "strase"},
      {"ACMÉ  spot!", "acme spot"},
      {"", ""},
      {"  -- !! ", ""},
      {"\t a\nb\r\n", "a b"},
      // Every letter of U+00C0..U+00FF: upper case lowered, then folded.
      {"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞ", "aaaaaaæceeeeiiiiðnooooo ouuuuyþ"},
      {"ßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ", "saaaaaaæceeeeiiiiðnooooo ouuuuyþy"},
      {"a\u00A0b\u00B7c", "a b c"},        // no-break space, middle dot
      {"\u00B2\u00BD", "\u00B2\u00BD"},    // superscript two, one half: numbers
      {"\u00AA\u00BA", "\u00AA\u00BA"},    // ordinal indicators are letters
      {"\u1E9E", "s"},                     // capital sharp s lowers to ß
      {"ŒUVRE Ÿ", "œuvre y"},             // Ÿ lowers into the folded range
      {"ΟΔΟΣ Σ", "οδοσ σ"},               // one character at a time: no final sigma
      {"\u0130stanbul", "i stanbul"},      // İ lowers to i and a combining dot
      {"e\u0301te\u0301", "e te"},         // combining accents are no letters
      {"Ⅻ ٣ 日本", "ⅻ ٣ 日本"},              // letter numbers, other digits, ideographs
      {"ＡＢＣ１", "ａｂｃ１"},
      {"spot\xF0\x9F\x92\xA1led", "spot led"},  // a symbol
      {"ab\xFF\xC3x", "ab x"},                  // bytes that are no UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_search_text(c.in), c.out) << c.in;
}

TEST(KindKeywords, ExactKindsOnly) {
  EXPECT_EQ(brivane::kind_keywords("fog"), "fumee fog machine brouillard");
  EXPECT_EQ(brivane::kind_keywords("blinder"), "blinder");
  for (const char* kind : {"other", "", "Spot", "spot ", "multi"}) EXPECT_EQ(brivane::kind_keywords(kind), "") << kind;
}

// An index built from item texts, as a load would build it.
LibraryIndex index_of(const std::string& items) {
  auto root = brivane::json::parse("{\"items\":[" + items + "]}");
  EXPECT_TRUE(root);
  auto index = brivane::build_library_index(std::move(*root));
  EXPECT_TRUE(index);
  return std::move(*index);
}

std::vector<std::string> ids(const std::vector<LibrarySearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.entry->id);
  return out;
}

TEST(LibrarySearch, EntryKeys) {
  LibraryIndex index = index_of(R"(["a","Ëlectro-Lux","Spot 250 Pro","spot","16ch","",0,"Zoom, IP65"],)"
                                R"(["b","","","Spot"],["c","Élan","Ü"])");
  const auto& e = index.entries;
  EXPECT_EQ(e[0].maker_key, "electro lux");
  EXPECT_EQ(e[0].model_key, "spot 250 pro");
  // Same as normalising the parts joined with spaces.
  EXPECT_EQ(e[0].search_text, normalize_search_text("Ëlectro-Lux Spot 250 Pro Zoom, IP65 spot lyre spot moving head"));
  EXPECT_EQ(e[0].search_text, "electro lux spot 250 pro zoom ip65 spot lyre spot moving head");
  EXPECT_EQ(e[1].search_text, "spot");  // "Spot" is no known kind
  EXPECT_EQ(e[2].search_text, "elan u");
}

TEST(LibrarySearch, ScoreTable) {
  LibraryIndex index = index_of(R"(["s","Acme","Spot 250 Pro","spot"])");
  struct Case {
    const char* query;
    int score;  // -1: no hit
  };
  const Case cases[] = {
      {"acme spot", 6},       {"pro", 3},          {"lyre", 1},
      {"spot 250 pro", 30},   {"acme spot 250 pro", 32},
      {"ACMÉ  spot!", 6},     {"250pro", -1},      {"ot", 1},
      {"spot spot", 8},       {"ac", 2},           {"25", 3},
      {"Spot-250 (Pro)", 30}, {"moving head", 2},  {"acme", 2},
      {"acme spot 250", 9},   {"spot 250 pro acme", 12},
      {"", 0},                {"!!", 0},           {"fumee", -1},
  };
  for (const Case& c : cases) {
    auto hits = search_library(index, c.query, std::nullopt, std::nullopt);
    if (c.score < 0) {
      EXPECT_TRUE(hits.empty()) << c.query;
    } else {
      ASSERT_EQ(hits.size(), 1u) << c.query;
      EXPECT_EQ(hits[0].score, c.score) << c.query;
    }
  }
}

TEST(LibrarySearch, KindWordsFindEntries) {
  LibraryIndex index = index_of(R"(["spot","A","S","spot"],["wash","A","W","wash"],["beam","A","B","beam"],)"
                                R"(["fog","A","F","fog"],["par","A","P","par"],["bar","A","R","bar"],)"
                                R"(["other","A","O","other"],["caps","A","C","Spot"])");
  EXPECT_EQ(ids(search_library(index, "lyre", std::nullopt, std::nullopt)),
            (std::vector<std::string>{"beam", "spot", "wash"}));  // ordered by model key
  EXPECT_EQ(ids(search_library(index, "Fumée", std::nullopt, std::nullopt)), (std::vector<std::string>{"fog"}));
  EXPECT_EQ(ids(search_library(index, "led", std::nullopt, std::nullopt)), (std::vector<std::string>{"par", "bar"}));
  EXPECT_EQ(ids(search_library(index, "moving head", std::nullopt, std::nullopt)).size(), 3u);
}

TEST(LibrarySearch, KindsAndMulti) {
  LibraryIndex index = index_of(R"(["b1","A","B1","beam","",0,0,"",1],["b2","A","B2","beam"],)"
                                R"(["s1","A","S1","spot","",0,0,"",1],["s2","A","S2","spot"],)"
                                R"(["l1","A","L1","laser"],["x","A","X","","",0,0,"",true])");
  struct Case {
    Kinds kinds;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {std::nullopt, {"b1", "b2", "l1", "s1", "s2", "x"}},
      {std::vector<std::string>{}, {"b1", "b2", "l1", "s1", "s2", "x"}},
      {std::vector<std::string>{"multi"}, {"b1", "s1"}},
      {std::vector<std::string>{"beam", "multi"}, {"b1"}},
      {std::vector<std::string>{"multi", "spot", "beam"}, {"b1", "s1"}},
      {std::vector<std::string>{"beam", "spot"}, {"b1", "b2", "s1", "s2"}},
      {std::vector<std::string>{"Beam"}, {}},
      {std::vector<std::string>{"laser"}, {"l1"}},
      {std::vector<std::string>{""}, {"x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(search_library(index, "", c.kinds, std::nullopt)), c.want);
  // Filters and words together.
  EXPECT_EQ(ids(search_library(index, "lyre", std::vector<std::string>{"multi"}, std::nullopt)),
            (std::vector<std::string>{"b1", "s1"}));
}

TEST(LibrarySearch, Limits) {
  std::string items;
  for (int i = 0; i < 2500; ++i) {
    if (i) items += ",";
    items += "[\"f" + std::to_string(i) + "\",\"Acme\",\"Par " + std::to_string(i) + "\",\"par\"]";
  }
  LibraryIndex index = index_of(items);
  struct Case {
    std::optional<std::uint64_t> limit;
    std::size_t count;
  };
  const Case cases[] = {{std::nullopt, 200}, {0, 1}, {1, 1}, {7, 7}, {2000, 2000}, {2001, 2000},
                        {5000, 2000}, {UINT64_MAX, 2000}};
  for (const Case& c : cases) EXPECT_EQ(search_library(index, "par", std::nullopt, c.limit).size(), c.count);
  // A cut list is the head of the whole order.
  auto all = ids(search_library(index, "acme", std::nullopt, 2000));
  auto head = ids(search_library(index, "acme", std::nullopt, 30));
  EXPECT_EQ(head, std::vector<std::string>(all.begin(), all.begin() + 30));
}

TEST(LibrarySearch, OrderOfHits) {
  LibraryIndex index = index_of(
      R"(["lights-b","Acme Lights","Beam"],["acme-b","Acme","Beam"],["acme-a","Acme","Alpha Beam"],)"
      R"(["twin-1","Acme","Beam"],["zeta","Zeta","Beam 2"],["empty","","Beam"],)"
      R"(["beam","Other","Beam"],["accent","Àcme","Beam"])");
  // "beam" scores 4 on the model "Beam"/"Beam 2", 3 on "Alpha Beam"; +20 when
  // the model is exactly "beam". Equal scores: maker key, then model key, then
  // index order ("acme" before "acme lights"; "Àcme" folds to "acme").
  EXPECT_EQ(ids(search_library(index, "beam", std::nullopt, std::nullopt)),
            (std::vector<std::string>{"empty", "acme-b", "twin-1", "accent", "lights-b", "beam", "zeta", "acme-a"}));
  // No words: every entry at score 0, in maker and model order.
  EXPECT_EQ(ids(search_library(index, "", std::nullopt, std::nullopt)),
            (std::vector<std::string>{"empty", "acme-a", "acme-b", "twin-1", "accent", "lights-b", "beam", "zeta"}));
  // Maker and model named: +20 for the entries of that maker only.
  auto hits = search_library(index, "acme beam", std::nullopt, std::nullopt);
  EXPECT_EQ(ids(hits), (std::vector<std::string>{"acme-b", "twin-1", "accent", "lights-b", "acme-a"}));
  EXPECT_EQ(hits[0].score, 26);
  EXPECT_EQ(hits[3].score, 6);
  EXPECT_EQ(hits[4].score, 5);
}

TEST(LibrarySearch, CommandReply) {
  brivane::test::TempFolder tmp;
  brivane::test::write_file(tmp.path() / "index.json",
                             R"({"items":[["s","Acme","Spot 250 Pro","spot","8ch \"A\"",0,0,"",1],)"
                             R"(["w","Acme","Wash","wash"]]})");
  brivane::SharedLibraryState lib;
  lib.state.dir = tmp.path();
  brivane::Outcome r = brivane::library_search(lib, "lyre", std::nullopt, 1);
  ASSERT_EQ(r.ok, true);
  EXPECT_EQ(r.body,
            R"([{"id":"s","maker":"Acme","model":"Spot 250 Pro","kind":"spot","modes":"8ch \"A\"","parts":true}])");
  r = brivane::library_search(lib, "nothing here", std::vector<std::string>{"wash"}, std::nullopt);
  EXPECT_EQ(r.body, "[]");
  r = brivane::library_search(lib, "", std::vector<std::string>{"wash"}, std::nullopt);
  EXPECT_EQ(r.body, R"([{"id":"w","maker":"Acme","model":"Wash","kind":"wash","modes":"","parts":false}])");
}

}  // namespace
