// Command names match exactly; arguments are read by key with strict types.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/show_model.hpp"
#include "app/command_args.hpp"
#include "app/command_names.hpp"
#include "app/command_registry.hpp"

using namespace brivane;

// The match is compared by address, so it must return the table's own entry and not a copy or a
// namesake. The set drops duplicates, so its 60 names against 60 rows show that no name is used
// twice.
TEST(CommandNames, EveryNameMatchesItself) {
  std::set<std::string_view> names;
  for (const CommandSpec& c : command_table()) {
    ASSERT_FALSE(c.name.empty());
    names.insert(c.name);
    EXPECT_EQ(match_command(c.name), &c) << c.name;
  }
  EXPECT_EQ(names.size(), 60u);
  EXPECT_EQ(command_table().size(), 60u);
}

// Each problem noted by the registry becomes a failure of its own, so one run shows them all.
TEST(CommandNames, EveryCommandHasOneBodyOfTheTablesTypes) {
  const auto& problems = command_registry().problems();
  for (const auto& p : problems) ADD_FAILURE() << p;
  for (const CommandSpec& c : command_table()) EXPECT_NE(command_registry().runner(c), nullptr) << c.name;
}

TEST(CommandNames, NamesAreComparedWithinTheirLength) {
  // At most ten names share a length, so a match compares at most ten.
  std::map<std::size_t, int> per_length;
  for (const CommandSpec& c : command_table()) ++per_length[c.name.size()];
  for (auto [len, n] : per_length) EXPECT_LE(n, 10) << len;
  // The map is sorted by length, so its ends are the shortest name, such as "set_bpm" with 7
  // characters, and the longest, such as "network_interfaces" with 18.
  EXPECT_EQ(per_length.begin()->first, 7u);
  EXPECT_EQ(per_length.rbegin()->first, 18u);
}

TEST(CommandNames, NearMissesAreUnknown) {
  // These differ from real names by case, a space, a line end, or one character more or less.
  // Matching must not trim, fold case or accept a prefix.
  for (const char* name : {"Set_bpm", "SET_BPM", "set_bpm ", " set_bpm", "set_bp", "set_bpmx",
                           "exec", "get_statu", "get_status\n", "", "plugin:app|version",
                           "clear_recent_shows_", "network_interface"}) {
    EXPECT_FALSE(match_command(name)) << '"' << name << '"';
  }
}

// These are the names the dispatcher may run apart from the others; they too are compared with
// exact case.
TEST(CommandNames, BackgroundCommands) {
  EXPECT_TRUE(is_background_command("choose_show_path"));
  EXPECT_TRUE(is_background_command("update_check"));
  EXPECT_TRUE(is_background_command("update_install"));
  EXPECT_FALSE(is_background_command("get_status"));
  EXPECT_FALSE(is_background_command("Update_check"));
}

namespace {

// A text that fails to parse is reported here, and an empty object is returned so that the calling
// test can go on.
json::Json args(const char* text) {
  std::string err;
  auto v = CommandArgs::parse("cmd", text, err);
  EXPECT_TRUE(v) << err;
  return v.value_or(json::Json::object());
}

}  // namespace

TEST(CommandArgs, IntegerWidths) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The target is a u8, so 255 is the last value accepted. 1.0 and 1e0 are refused although they
  // are whole, because the written form counts and not only the value.
  const Case cases[] = {
      {R"({"id":1})", true},      {R"({"id":255})", true},   {R"({"id":256})", false},
      {R"({"id":-1})", false},    {R"({"id":1.5})", false},  {R"({"id":1.0})", false},
      {R"({"id":"1"})", false},   {R"({"id":null})", false}, {R"({"id":1e0})", false},
      {R"({})", false},
  };
  for (const auto& c : cases) {
    auto a = args(c.text);
    CommandArgs reader("exec_go", a);
    std::uint8_t id = 0;
    EXPECT_EQ(reader.get("id", id), c.ok) << c.text;
    if (!c.ok) {
      const std::string& e = reader.error();
      // A wrong value names its key in backquotes, a missing one in the plain sentence; both must
      // name the command.
      EXPECT_TRUE(e.find("`id`") != std::string::npos || e == "command exec_go missing required key id") << e;
      EXPECT_NE(e.find("exec_go"), std::string::npos) << e;
    }
  }
}

TEST(CommandArgs, MissingNamesTheKey) {
  // The first key is present and read, so the error can only come from the second.
  auto a = args(R"({"id":3})");
  CommandArgs reader("exec_goto", a);
  std::uint8_t id = 0;
  std::uint64_t index = 0;
  EXPECT_TRUE(reader.get("id", id));
  EXPECT_FALSE(reader.get("index", index));
  EXPECT_EQ(reader.error(), "command exec_goto missing required key index");
}

TEST(CommandArgs, OptionalNullOrMissing) {
  for (const char* text : {R"({})", R"({"look":null})"}) {
    auto a = args(text);
    CommandArgs reader("set_matrix", a);
    // Starts with a value, so the test sees that null or a missing key clears it and does not
    // merely leave it alone.
    std::optional<MatrixLook> look = MatrixLook{};
    EXPECT_TRUE(reader.get_optional("look", look));
    EXPECT_FALSE(look);
  }
  auto a = args(R"({"limit":5})");
  CommandArgs reader("library_search", a);
  std::optional<std::uint64_t> limit;
  EXPECT_TRUE(reader.get_optional("limit", limit));
  EXPECT_EQ(limit, 5u);
}

// A float takes an integer, while an integer never takes a float form. 1 and 0.25 are exact in
// binary, so plain equality holds.
TEST(CommandArgs, FloatAcceptsIntegers) {
  auto a = args(R"({"value":1,"level":0.25})");
  CommandArgs reader("set_master", a);
  float value = 0, level = 0;
  EXPECT_TRUE(reader.get("value", value));
  EXPECT_TRUE(reader.get("level", level));
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(level, 0.25f);
}

TEST(CommandArgs, ParseLimits) {
  std::string err;
  EXPECT_TRUE(CommandArgs::parse("get_status", "", err));
  EXPECT_TRUE(CommandArgs::parse("get_status", "null", err));
  // Arguments are an object or nothing: null passes for none, an array does not.
  EXPECT_FALSE(CommandArgs::parse("get_status", "[1]", err));
  // A repeated key is refused, instead of letting the last one win.
  EXPECT_FALSE(CommandArgs::parse("set_show", R"({"a":1,"a":2})", err));
  // 200 arrays inside the object make 201 levels, which is too deep; the 101 levels tried below
  // are accepted, so the limit lies between them.
  std::string deep = "{\"show\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(CommandArgs::parse("set_show", deep, err));
  // `err` still holds the text of the refusal just above.
  EXPECT_NE(err.find("set_show"), std::string::npos);
  std::string ok = "{\"show\":" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_TRUE(CommandArgs::parse("set_show", ok, err));
}
