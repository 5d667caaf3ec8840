/*
 * Tests the Art-Net settings through their whole life: the check with its error and warnings, the
 * trimming of names, the text of the file, the load at start-up and the command that puts new
 * settings in force. The larger groups are tables whose rows go through the same call and are
 * named by their `what` text when they fail. The command tests share a fixture with default
 * settings, outputs and a temporary folder, and look at the reply as well as at what is left in
 * memory and on disk.
 */
#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "artnet/settings_in_force.hpp"
#include "base/text_trim.hpp"
#include "config/output_settings.hpp"
#include "json/json.hpp"

using namespace brivane;
namespace fs = std::filesystem;

namespace {

// The defaults describe a node that is enabled, unicast and starts at Art-Net universe 0, so a row
// spells out only what it is about. Fields not set here keep the defaults of NodeConfig.
NodeConfig node(std::string id, std::string name, std::uint32_t start, std::uint32_t count,
                std::uint32_t artnet = 0, NodeMode mode = NodeMode::Unicast, bool enabled = true) {
  NodeConfig n;
  n.id = std::move(id);
  n.name = std::move(name);
  n.universe_start = start;
  n.universe_count = count;
  n.artnet_start = artnet;
  n.mode = mode;
  n.enabled = enabled;
  return n;
}

// The default rate of 40 passes the check, so a row about nodes can fail only because of its
// nodes.
ArtNetConfig with_nodes(std::vector<NodeConfig> nodes, std::uint32_t fps = 40) {
  ArtNetConfig c;
  c.fps = fps;
  c.nodes = std::move(nodes);
  return c;
}

using TempDir = brivane::test::TempFolder;

using brivane::test::read_file;
using brivane::test::write_file;

}  // namespace

TEST(ArtNetCheck, FirstFailureWins) {
  const std::string fps = "La fréquence d'envoi doit être entre 1 et 50 trames par seconde";
  const std::string blank = "Chaque boîtier doit avoir un nom";
  struct Case {
    const char* what;
    ArtNetConfig config;
    std::string error;  // empty: passes
  };
  // The last universe is start + count - 1: 64 with 1 ends at 64 and passes, 64 with 2 ends at 65
  // and fails. For start 0xFFFFFFFF and count 2 a 32-bit sum would wrap round to a small number
  // and pass, so the huge rows demand a check that does not overflow. Rows with two faults fix the
  // order: the rate comes before names, and a blank second name is reported before the duplicate
  // id.
  const std::vector<Case> cases = {
      {"fps 0", with_nodes({}, 0), fps},
      {"fps 51", with_nodes({}, 51), fps},
      {"fps 1", with_nodes({}, 1), ""},
      {"fps 50", with_nodes({}, 50), ""},
      {"fps before names", with_nodes({node("a", "", 1, 1)}, 60), fps},
      {"three spaces", with_nodes({node("a", "   ", 1, 1)}), blank},
      {"no-break space and tab", with_nodes({node("a", "\xC2\xA0\t\xE3\x80\x80", 1, 1)}), blank},
      {"start 0 count 0", with_nodes({node("a", "A", 0, 0)}), "« A » : au moins un univers, à partir de 1"},
      {"start 0 count huge", with_nodes({node("a", "A", 0, 100)}), "« A » : au moins un univers, à partir de 1"},
      {"count 0", with_nodes({node("a", "A", 5, 0)}), "« A » : au moins un univers, à partir de 1"},
      {"64 + 1", with_nodes({node("a", "A", 64, 1)}), ""},
      {"64 + 2", with_nodes({node("a", " A ", 64, 2)}), "«  A  » : le logiciel gère les univers 1 à 64"},
      {"huge start", with_nodes({node("a", "A", 0xFFFFFFFFu, 2)}), "« A » : le logiciel gère les univers 1 à 64"},
      {"artnet 32767 + 1", with_nodes({node("a", "A", 1, 1, 32767)}), ""},
      {"artnet 32767 + 2", with_nodes({node("a", "A", 1, 2, 32767)}), "« A » : l'univers Art-Net dépasse 32767"},
      {"artnet huge", with_nodes({node("a", "A", 1, 2, 0xFFFFFFFFu)}), "« A » : l'univers Art-Net dépasse 32767"},
      {"duplicate id", with_nodes({node("a", "A", 1, 1), node("a", "B", 2, 1)}), "Identifiant de boîtier en double : a"},
      {"duplicate id, blank second", with_nodes({node("a", "A", 1, 1), node("a", " ", 2, 1)}), blank},
      {"case differs", with_nodes({node("a", "A", 1, 1), node("A", "B", 2, 1)}), ""},
      {"empty list", with_nodes({}), ""},
  };
  for (const Case& c : cases) {
    ArtNetCheck r = check_artnet_config(c.config);
    EXPECT_EQ(r.error, c.error) << c.what;
    // A refused configuration must carry no warnings. For rows that pass, warnings are not looked
    // at here; the overlap test covers them.
    if (!c.error.empty()) {
      EXPECT_TRUE(r.warnings.empty()) << c.what;
    }
  }
}

TEST(ArtNetCheck, OverlapWarnings) {
  const std::string same = " reçoivent les mêmes univers du logiciel";
  const std::string bcast =
      " utilisent les mêmes univers Art-Net en diffusion : chaque boîtier recevra aussi les trames de l'autre";
  struct Case {
    const char* what;
    std::vector<NodeConfig> nodes;
    std::vector<std::string> warnings;
  };
  // A on universes 1-2 and B on 2-3 share 2 and give a warning; 1-2 and 3-4 only touch. Art-Net
  // overlap counts only if at least one of the pair broadcasts: A on 0-1 and a broadcasting B on
  // 1-2 share 1. In the row with three nodes B and C also share Art-Net universe 1, but both are
  // unicast, so that pair gives nothing.
  const std::vector<Case> cases = {
      {"program overlap", {node("a", "A", 1, 2, 0), node("b", "B", 2, 2, 10)}, {"« A » et « B »" + same}},
      {"one disabled", {node("a", "A", 1, 2, 0), node("b", "B", 2, 2, 10, NodeMode::Unicast, false)}, {}},
      {"adjacent", {node("a", "A", 1, 2), node("b", "B", 3, 2, 2)}, {}},
      {"unicast artnet overlap", {node("a", "A", 1, 2, 0), node("b", "B", 3, 2, 0)}, {}},
      {"broadcast artnet overlap",
       {node("a", "A", 1, 2, 0), node("b", "B", 3, 2, 1, NodeMode::Broadcast)},
       {"« A » et « B »" + bcast}},
      {"both in one pair, order of pairs",
       {node("a", "A", 1, 2, 0, NodeMode::Broadcast), node("b", "B", 2, 2, 1), node("c", "C", 10, 1, 1)},
       {"« A » et « B »" + same, "« A » et « B »" + bcast, "« A » et « C »" + bcast}},
      {"defaults", default_artnet_config().nodes, {}},
  };
  for (const Case& c : cases) {
    ArtNetCheck r = check_artnet_config(with_nodes(c.nodes));
    // Overlaps are allowed: they produce warnings while the configuration still passes.
    EXPECT_TRUE(r.ok()) << c.what;
    EXPECT_EQ(r.warnings, c.warnings) << c.what;
  }
}

TEST(TextTrim, UnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_space("  a b \t"), "a b");
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x83x\xC2\xA0"), "x");  // em space, no-break space
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white space
  // A0 and C2 are the two bytes of a no-break space, here apart and in the wrong places; a trim
  // working byte by byte would wrongly remove them.
  EXPECT_EQ(trim_unicode_space("\xA0x\xC2"), "\xA0x\xC2");  // stray bytes stay
  EXPECT_EQ(trim_unicode_space(" \n "), "");
}

TEST(ArtNetFile, DefaultSettingsTextByteForByte) {
  // The comparison fixes key order, two-space indentation, unescaped accents and the absence of a
  // final line break, so a change to any of these in the writer fails here.
  const std::string expected = R"({
  "fps": 40,
  "nodes": [
    {
      "id": "lumieres",
      "name": "Lumières",
      "enabled": true,
      "mode": "unicast",
      "ip": "",
      "broadcast": "",
      "universeStart": 1,
      "universeCount": 2,
      "artnetStart": 0,
      "port": 6454
    },
    {
      "id": "tubes",
      "name": "Tubes LED",
      "enabled": true,
      "mode": "unicast",
      "ip": "",
      "broadcast": "",
      "universeStart": 3,
      "universeCount": 19,
      "artnetStart": 0,
      "port": 6454
    }
  ],
  "usb": {
    "enabled": true,
    "port": "",
    "kind": "auto",
    "universe": 1
  }
})";
  EXPECT_EQ(artnet_config_file_text(default_artnet_config()), expected);
  ArtNetConfig empty = with_nodes({});
  // An empty list stays on one line even in the indented text.
  EXPECT_NE(artnet_config_file_text(empty).find("\"nodes\": [],"), std::string::npos);
  EXPECT_EQ(artnet_config_compact_text(empty),
            R"({"fps":40,"nodes":[],"usb":{"enabled":true,"port":"","kind":"auto","universe":1}})");
}

TEST(ArtNetFile, StartUpLoad) {
  const std::string ok_node =
      R"({"id":"x","name":"X","mode":"unicast","universeStart":1,"universeCount":1,"artnetStart":0})";
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  // A refused text gives the defaults. Unknown keys are ignored, but a duplicate key, a wrong
  // number type such as 40.0, or a value failing the check refuses the whole file. Objects may
  // also be written as arrays in field order: [40, nodes] works, while an array with nodes alone
  // is refused because the first place belongs to the rate.
  const std::vector<Case> cases = {
      {"only nodes, empty", R"({"nodes":[]})", true},
      {"node with defaults", R"({"nodes":[)" + ok_node + "]}", true},
      {"unknown keys at every level", R"({"x":{"deep":[1,2]},"nodes":[{"id":"x","name":"X","mode":"unicast","universeStart":1,"universeCount":1,"artnetStart":0,"zz":null}],"usb":{"q":1}})", true},
      {"mode as object", R"({"nodes":[{"id":"x","name":"X","mode":{"unicast":null},"universeStart":1,"universeCount":1,"artnetStart":0}]})", true},
      {"positional fps and nodes", "[40, [" + ok_node + "]]", true},
      {"white space around", " \n\t{\"nodes\":[]}\r\n ", true},
      {"positional nodes only", "[[" + ok_node + "]]", false},
      {"missing universeStart", R"({"nodes":[{"id":"x","name":"X","mode":"unicast","universeCount":1,"artnetStart":0}]})", false},
      {"port 70000", R"({"nodes":[{"id":"x","name":"X","mode":"unicast","universeStart":1,"universeCount":1,"artnetStart":0,"port":70000}]})", false},
      {"fps 40.0", R"({"fps":40.0,"nodes":[]})", false},
      {"fps 0 fails the check", R"({"fps":0,"nodes":[]})", false},
      {"fps 51 fails the check", R"({"fps":51,"nodes":[]})", false},
      {"duplicate key", R"({"nodes":[],"nodes":[]})", false},
      {"Unicast capitalised", R"({"nodes":[{"id":"x","name":"X","mode":"Unicast","universeStart":1,"universeCount":1,"artnetStart":0}]})", false},
      {"usb null", R"({"nodes":[],"usb":null})", false},
      {"trailing value", R"({"nodes":[]} {})", false},
      {"byte-order mark", "\xEF\xBB\xBF{\"nodes\":[]}", false},
      {"not UTF-8", "{\"nodes\":[],\"x\":\"\xFF\"}", false},
      {"empty file", "", false},
      {"null", "null", false},
      {"missing nodes", R"({"fps":40})", false},
  };
  TempDir dir;
  fs::path p = dir.path() / "artnet.json";
  const ArtNetConfig defaults = default_artnet_config();
  for (const Case& c : cases) {
    write_file(p, c.text);
    ArtNetConfig got = load_artnet_config(p);
    // The loader returns no error, so refusal is recognised by getting the defaults back. This
    // works because the accepted rows have no node or one node, while the defaults have two; a new
    // accepted row must differ from the defaults as well.
    bool is_default = artnet_config_compact_text(got) == artnet_config_compact_text(defaults);
    EXPECT_EQ(!is_default, c.accepted) << c.what;
    EXPECT_EQ(read_file(p), c.text) << c.what << ": the file is never rewritten";
  }
  // This node leaves out enabled, ip and port, and the file leaves out fps and usb, so the checks
  // below show the values filled in for missing keys.
  write_file(p, R"({"nodes":[)" + ok_node + "]}");
  ArtNetConfig got = load_artnet_config(p);
  ASSERT_EQ(got.nodes.size(), 1u);
  EXPECT_EQ(got.fps, 40u);
  EXPECT_TRUE(got.nodes[0].enabled);
  EXPECT_EQ(got.nodes[0].port, 6454);
  EXPECT_TRUE(got.nodes[0].ip.empty());
  EXPECT_TRUE(got.usb.enabled);
  EXPECT_EQ(got.usb.universe, 1u);

  // Two nodes are the mark of the defaults: no path, a missing file and a folder in place of the
  // file all fall back to them.
  EXPECT_EQ(load_artnet_config(std::nullopt).nodes.size(), 2u);
  EXPECT_EQ(load_artnet_config(dir.path() / "missing.json").nodes.size(), 2u);
  EXPECT_EQ(load_artnet_config(dir.path()).nodes.size(), 2u) << "a folder is not a settings file";
}

TEST(ArtNetFile, WrittenTextReadsBackTheSameSettings) {
  // The values differ from the defaults, so a field lost in writing or reading would show up. The
  // quote and the backslash in the id also need escaping to survive the trip.
  ArtNetConfig c = with_nodes({node("a\"\\é", "Nœud ☃", 3, 4, 100, NodeMode::Broadcast, false)}, 25);
  c.nodes[0].broadcast = "10.0.0.255";
  c.nodes[0].port = 6455;
  c.usb.kind = UsbKind::Pro;
  c.usb.port = "/dev/ttyUSB0";
  auto back = parse_artnet_config(artnet_config_file_text(c));
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(back);
  EXPECT_EQ(artnet_config_file_text(*back), artnet_config_file_text(c));
  EXPECT_NE(artnet_config_file_text(c).find("Nœud ☃"), std::string::npos) << "non-ASCII written as is";
}

class SetArtNetConfig : public ::testing::Test {
 protected:
  SharedArtNetConfig settings;
  SharedOutputs outputs;
  TempDir dir;
  // Each test starts from the two default nodes, so an unchanged configuration can be told from an
  // emptied one.
  void SetUp() override { settings.config = default_artnet_config(); }
};

TEST_F(SetArtNetConfig, RepliesWarningsStoresAndWrites) {
  // Three cases of clean-up: "lumieres" is in the new nodes and keeps its pattern, "tubes" is only
  // in the old ones, and "ghost" is in neither.
  outputs.state.tests["lumieres"] = TestPattern::White;
  outputs.state.tests["tubes"] = TestPattern::Rgb;
  outputs.state.tests["ghost"] = TestPattern::Chase;
  // Both nodes cover universe 2, so the command succeeds and still replies with one warning.
  ArtNetConfig c = with_nodes({node("lumieres", "A", 1, 2), node("b", "B", 2, 2)});
  // Neither folder exists yet, so the command has to create both before it can write.
  fs::path p = dir.path() / "sub" / "folder" / "artnet.json";
  Outcome r = set_artnet_config(c, settings, outputs, p);
  ASSERT_EQ(r.ok, true) << r.body;
  EXPECT_EQ(r.body, R"(["« A » et « B » reçoivent les mêmes univers du logiciel"])");
  EXPECT_EQ(artnet_config_compact_text(settings.config), artnet_config_compact_text(c));
  EXPECT_EQ(read_file(p), artnet_config_file_text(c));
  // A leftover temporary file would mean that the save did not finish cleanly.
  EXPECT_FALSE(fs::exists(dir.path() / "sub" / "folder" / "artnet.tmp"));
  ASSERT_EQ(outputs.state.tests.size(), 1u) << "removed and renamed nodes lose their test pattern";
  EXPECT_EQ(outputs.state.tests.begin()->first, "lumieres");
  EXPECT_EQ(get_artnet_config(settings).body, artnet_config_compact_text(c));
}

TEST_F(SetArtNetConfig, CheckFailureChangesNothing) {
  // A successful call would drop this pattern, since no node has that id; finding it afterwards
  // shows that the outputs were not touched either.
  outputs.state.tests["ghost"] = TestPattern::Chase;
  fs::path p = dir.path() / "artnet.json";
  write_file(p, "old");
  Outcome r = set_artnet_config(with_nodes({}, 0), settings, outputs, p);
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.body, "La fréquence d'envoi doit être entre 1 et 50 trames par seconde");
  // The refused configuration has no nodes, so 2 means that the defaults are still in force.
  EXPECT_EQ(settings.config.nodes.size(), 2u);
  EXPECT_EQ(outputs.state.tests.size(), 1u);
  EXPECT_EQ(read_file(p), "old");
}

TEST_F(SetArtNetConfig, SaveFailureReportsSystemTextAndKeepsNewSettings) {
  // A plain file stands where the parent folder is needed, so the save fails whatever rights the
  // test runs with.
  write_file(dir.path() / "blocker", "a file where a folder should be");
  fs::path p = dir.path() / "blocker" / "artnet.json";
  Outcome r = set_artnet_config(with_nodes({}), settings, outputs, p);
  EXPECT_EQ(r.ok, false);
  EXPECT_FALSE(r.body.empty());
  // New settings take effect even when the save fails: the reply reports the failure, but the old
  // settings are not put back.
  EXPECT_TRUE(settings.config.nodes.empty()) << "in force although not saved";
}

TEST_F(SetArtNetConfig, NoPathStoresOnly) {
  // Without a path there is nothing to save, which counts as success; the body is the empty list
  // of warnings.
  Outcome r = set_artnet_config(with_nodes({}), settings, outputs, std::nullopt);
  EXPECT_EQ(r.ok, true);
  EXPECT_EQ(r.body, "[]");
  EXPECT_TRUE(settings.config.nodes.empty());
}
