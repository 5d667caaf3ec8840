// The strict JSON layer: parser rules, writer bytes, kind-aware equality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "json/json.hpp"
#include "support/json_reference.hpp"

using brivane::json::dump_compact;
using brivane::json::dump_pretty;
using brivane::json::float_value;
using brivane::json::Json;
using brivane::json::parse;
using brivane::json::value_eq;

TEST(JsonParse, AcceptsAndRejects) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},
      {"  [1, 2.5, -3, \"é\"]\n\t", true},
      {"{\"a\":1,\"a\":2}", false},             // duplicate key
      {"{\"a\":{\"b\":1,\"b\":1}}", false},     // duplicate key deeper down
      {"[{\"a\":1},{\"a\":2}]", true},          // same key in two objects is fine
      {"\xEF\xBB\xBF{}", false},                // byte-order mark
      {"", false},
      {"   ", false},
      {"{} x", false},                          // text after the value
      {"{}{}", false},
      {"[1,]", false},
      {"\"\xC3\x28\"", false},                  // invalid UTF-8 in a string
      {"NaN", false},
  };
  for (const auto& c : cases) {
    std::string err;
    auto v = parse(c.text, &err);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(err.empty()) << c.text;
    }
  }
}

// The lexer underneath takes a zero byte for the end of the text; nothing may
// hide behind one.
TEST(JsonParse, AZeroByteEndsNothing) {
  using namespace std::string_literals;
  const std::string refused[] = {
      "{}\0x"s, "[1]\0"s, "[1]\0{\"a\":2}"s, "{} \0 "s, "\0{}"s, "[\"a\0b\"]"s, "{\"a\0\":1}"s,
  };
  for (const auto& text : refused) {
    std::string err;
    EXPECT_FALSE(parse(text, &err)) << testing::PrintToString(text);
    EXPECT_FALSE(err.empty());
  }
  // An escaped zero inside a string is ordinary text.
  auto v = parse(R"(["a\u0000b"])");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)[0].get<std::string>(), "a\0b"s);
}

TEST(JsonParse, DepthLimit) {
  std::string deep(300, '[');
  deep += std::string(300, ']');
  EXPECT_FALSE(parse(deep));
  std::string ok(100, '[');
  ok += std::string(100, ']');
  EXPECT_TRUE(parse(ok));
  brivane::json::ParseLimits tight{.max_depth = 3};
  EXPECT_TRUE(parse("[[[1]]]", nullptr, tight));
  EXPECT_FALSE(parse("[[[[1]]]]", nullptr, tight));
  EXPECT_FALSE(parse("{\"a\":{\"b\":{\"c\":{}}}}", nullptr, tight));
}

TEST(JsonParse, NumberKinds) {
  auto v = *parse("[1, -1, 1.0, 1e2, 18446744073709551615, 18446744073709551616, -9223372036854775808]");
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
  EXPECT_TRUE(v[2].is_number_float());
  EXPECT_TRUE(v[3].is_number_float());
  EXPECT_TRUE(v[4].is_number_unsigned());
  EXPECT_TRUE(v[5].is_number_float());  // past 64 bits
  EXPECT_TRUE(v[6].is_number_integer());
  // "-0" is the integer zero, the kind "0" has, so that writing and reading
  // it back keeps it equal.
  auto zero = *parse("[-0, 0]");
  EXPECT_TRUE(zero[0].is_number_unsigned());
  EXPECT_TRUE(value_eq(zero[0], zero[1]));
  EXPECT_TRUE(value_eq(*parse(dump_compact(zero)), zero));
}

// Edges of the grammar, each with what it gives: the kind and written form
// of the value, or the error text. nlohmann's strict parser, the reference,
// gives the same on every one.
TEST(JsonParse, EdgesAgreeWithTheReference) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* gives;  // the value written compact, or "!" and the error
    Json::value_t kind = Json::value_t::discarded;  // checked when given
  };
  using K = Json::value_t;
  const std::string at_limit = std::string(256, '[') + std::string(256, ']');
  const std::string over_limit = std::string(257, '[') + std::string(257, ']');
  const Case cases[] = {
      // Escapes and surrogate pairs.
      {R"("\"\\\/\b\f\n\r\t")", "\"\\\"\\\\/\\b\\f\\n\\r\\t\""},
      {R"("\u00e9\u00E9\u20ac")", "\"\xC3\xA9\xC3\xA9\xE2\x82\xAC\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
      {R"("\ud83d")", "!JSON invalide vers l'octet 8"},          // high half alone
      {R"("\ud83dx")", "!JSON invalide vers l'octet 8"},
      {R"("\ud83d\n")", "!JSON invalide vers l'octet 9"},
      {R"("\ud83d\u0041")", "!JSON invalide vers l'octet 13"},   // not a low half
      {R"("\ude00")", "!JSON invalide vers l'octet 7"},          // low half alone
      {R"("\u12G4")", "!JSON invalide vers l'octet 6"},
      {R"("\x")", "!JSON invalide vers l'octet 3"},
      {"\"a\tb\"", "!JSON invalide vers l'octet 3"},             // raw control character
      {"\"abc", "!JSON invalide vers l'octet 5"},                 // no closing quote
      // UTF-8: the shortest and longest of each length, and what is not.
      {"\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
       "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""},
      {"\"\x7F\"", "\"\x7F\""},
      {"\"\xC0\xAF\"", "!JSON invalide vers l'octet 2"},          // overlong
      {"\"\xE0\x9F\xBF\"", "!JSON invalide vers l'octet 3"},      // overlong
      {"\"\xED\xA0\x80\"", "!JSON invalide vers l'octet 3"},      // surrogate
      {"\"\xF4\x90\x80\x80\"", "!JSON invalide vers l'octet 3"},  // past U+10FFFF
      {"\"\xF5\x80\"", "!JSON invalide vers l'octet 2"},
      {"\"\x80\"", "!JSON invalide vers l'octet 2"},
      {"\"\xE2\x82\"", "!JSON invalide vers l'octet 4"},          // cut short
      {"\"\xE2\x82", "!JSON invalide vers l'octet 4"},
      {"\xE9", "!JSON invalide vers l'octet 1"},
      {"\xEF\xBB", "!JSON invalide vers l'octet 3"},              // part of a byte-order mark
      {"\xEF[]", "!JSON invalide vers l'octet 2"},
      // Numbers: kinds, edges of 64 bits, floats read exactly.
      {"0", "0", K::number_unsigned},
      {"-0", "0", K::number_unsigned},
      {"-0.0", "-0.0", K::number_float},
      {"18446744073709551615", "18446744073709551615", K::number_unsigned},
      {"18446744073709551616", "18446744073709551616.0", K::number_float},
      {"9223372036854775807", "9223372036854775807", K::number_unsigned},
      {"-9223372036854775808", "-9223372036854775808", K::number_integer},
      {"-9223372036854775809", "-9223372036854775808.0", K::number_float},
      {"-999999999999999999", "-999999999999999999", K::number_integer},
      {"9999999999999999999", "9999999999999999999", K::number_unsigned},
      {"-9999999999999999999", "-1e19", K::number_float},
      {"-1234567890123456789", "-1234567890123456789", K::number_integer},
      {"123456789012345678901234567890", "1.2345678901234568e29", K::number_float},
      {"0.1", "0.1", K::number_float},
      {"1E+2", "100.0", K::number_float},
      {"1e-2", "0.01", K::number_float},
      {"2.5E-3", "0.0025", K::number_float},
      {"1.7976931348623157e308", "1.7976931348623157e308", K::number_float},
      {"4.9406564584124654e-324", "5e-324", K::number_float},
      {"1e-400", "0.0", K::number_float},
      {"-1e-400", "-0.0", K::number_float},
      {"0.000000000000000000000000000000000000001e-300", "0.0", K::number_float},
      {"1e400", "!JSON invalide vers l'octet 5"},
      {"-1e400", "!JSON invalide vers l'octet 6"},
      {"[1.8e308]", "!JSON invalide vers l'octet 8"},
      {"10000000000000000000000000000000000000e300", "!JSON invalide vers l'octet 42"},
      {"01", "!JSON invalide vers l'octet 2"},
      {"[01]", "!JSON invalide vers l'octet 3"},
      {"-01", "!JSON invalide vers l'octet 3"},
      {"1.", "!JSON invalide vers l'octet 3"},
      {"1.e5", "!JSON invalide vers l'octet 3"},
      {".5", "!JSON invalide vers l'octet 1"},
      {"-", "!JSON invalide vers l'octet 2"},
      {"-a", "!JSON invalide vers l'octet 2"},
      {"1e", "!JSON invalide vers l'octet 3"},
      {"1e+", "!JSON invalide vers l'octet 4"},
      {"+1", "!JSON invalide vers l'octet 1"},
      {"[1 2]", "!JSON invalide vers l'octet 4"},
      {"[1 23]", "!JSON invalide vers l'octet 5"},
      // Nesting at the limit and over it, whatever follows.
      {at_limit, nullptr},
      {over_limit, "!imbrication trop profonde"},
      {std::string(257, '['), "!imbrication trop profonde"},
      {std::string(200, '[') + "x", "!JSON invalide vers l'octet 201"},
      // Duplicate keys, at depth too, found before what follows them.
      {R"({"a":[{"b":{"c":1,"c":2}}]})", "!clé « c » en double"},
      {R"({"a":1,"a")", "!clé « a » en double"},
      {R"({"\u0061":1,"a":2})", "!clé « a » en double"},
      {R"({"b":1,"a":2,"c":3})", R"({"a":2,"b":1,"c":3})"},
      // Literals, white space kinds, text after the value.
      {" \t\r\n[ true , false , null ] \n", "[true,false,null]"},
      {"[tru]", "!JSON invalide vers l'octet 5"},
      {"nul", "!JSON invalide vers l'octet 4"},
      {"[1]\v", "!JSON invalide vers l'octet 4"},
      {"[1]\f", "!JSON invalide vers l'octet 4"},
      {"\xC2\xA0[1]", "!JSON invalide vers l'octet 1"},           // no-break space
      {"{} x", "!JSON invalide vers l'octet 4"},
      {"{}{}", "!JSON invalide vers l'octet 3"},
      {"1 true", "!JSON invalide vers l'octet 6"},
      {"[1] \"a", "!JSON invalide vers l'octet 7"},
      {"\"a\" \"b\"", "!JSON invalide vers l'octet 7"},
      // Tokens out of place.
      {"", "!JSON invalide vers l'octet 1"},
      {"  ", "!JSON invalide vers l'octet 3"},
      {"[", "!JSON invalide vers l'octet 2"},
      {"[1,", "!JSON invalide vers l'octet 4"},
      {"[1,]", "!JSON invalide vers l'octet 4"},
      {"[,1]", "!JSON invalide vers l'octet 2"},
      {"{,}", "!JSON invalide vers l'octet 2"},
      {"{\"a\"}", "!JSON invalide vers l'octet 5"},
      {"{\"a\" 1}", "!JSON invalide vers l'octet 6"},
      {"{\"a\":1,}", "!JSON invalide vers l'octet 8"},
      {"{\"a\":1 \"b\":2}", "!JSON invalide vers l'octet 10"},
      {"{1:2}", "!JSON invalide vers l'octet 2"},
      {"{\"a\":}", "!JSON invalide vers l'octet 6"},
      {"[}", "!JSON invalide vers l'octet 2"},
      {"]", "!JSON invalide vers l'octet 1"},
      {"\xEF\xBB\xBF[]", "!marque d'ordre des octets en tête du texte"},
      {"[\"a\0b\"]"s, "!octet nul dans le texte JSON"},
  };
  for (const auto& c : cases) {
    std::string err, reference_err;
    auto v = parse(c.text, &err);
    auto reference = brivane::json::reference::parse(c.text, &reference_err);
    const std::string shown = testing::PrintToString(c.text.substr(0, 40));
    ASSERT_EQ(v.has_value(), reference.has_value()) << shown;
    if (v) {
      EXPECT_TRUE(value_eq(*v, *reference)) << shown;
      if (c.gives) {
        EXPECT_EQ(dump_compact(*v), c.gives) << shown;
      }
      if (c.kind != Json::value_t::discarded) {
        EXPECT_EQ(v->type(), c.kind) << shown;
      }
      if (v->is_number_float()) {
        EXPECT_EQ(std::signbit(v->get<double>()), std::signbit(reference->get<double>())) << shown;
      }
    } else {
      EXPECT_EQ(err, reference_err) << shown;
      ASSERT_NE(c.gives, nullptr) << shown;
      EXPECT_EQ("!" + err, c.gives) << shown;
    }
  }
}

TEST(JsonWrite, PrettyBytes) {
  auto v = *parse(R"({"b":[1,{},[]],"a":{"z":null,"y":"x"},"é":true,"c":[[]]})");
  EXPECT_EQ(dump_pretty(v),
            "{\n"
            "  \"a\": {\n"
            "    \"y\": \"x\",\n"
            "    \"z\": null\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"c\": [\n"
            "    []\n"
            "  ],\n"
            "  \"é\": true\n"
            "}");
  EXPECT_EQ(dump_pretty(Json::object()), "{}");
  EXPECT_EQ(dump_pretty(Json::array()), "[]");
}

// tests/expected/show_pretty.json holds a show with every kind of member
// (escapes in keys and values, every number form, empty and nested
// containers, a nesting deeper than 128 levels) as show.json has always been
// written: its text read back writes the same bytes, alone, and as each
// element of a list long enough to make the writer grow its text many
// times, into a string that held another text before.
TEST(JsonWrite, ShowFileBytesStayTheSame) {
  const char* root = std::getenv("BRIVANE_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/tests/expected/show_pretty.json", std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(kept.size(), 40000u);
  auto doc = parse(kept);
  ASSERT_TRUE(doc);
  EXPECT_EQ(dump_pretty(*doc), kept);

  Json copies = Json::array();
  std::string expected = "[";
  for (int i = 0; i < 40; ++i) {
    copies.push_back(*doc);
    expected += i ? ",\n  " : "\n  ";
    for (char c : kept) {
      expected += c;
      if (c == '\n') expected += "  ";
    }
  }
  expected += "\n]";
  for (std::size_t held : {std::size_t{0}, std::size_t{100}, expected.size(), expected.size() * 3}) {
    std::string out(held, 'x');
    dump_pretty(copies, out);
    EXPECT_EQ(out, expected) << held;
  }
  EXPECT_EQ(dump_pretty(copies), expected);
  EXPECT_EQ(dump_compact(*parse(expected)), dump_compact(copies));
}

TEST(JsonWrite, KeysInByteOrder) {
  // Upper case before lower case, multi-byte letters last.
  auto v = *parse(R"({"b":1,"a":2,"B":3,"é":4,"aa":5})");
  EXPECT_EQ(dump_compact(v), R"({"B":3,"a":2,"aa":5,"b":1,"é":4})");
}

TEST(JsonWrite, Escapes) {
  Json s = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é");
  EXPECT_EQ(dump_compact(s), "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é\"");
}

TEST(JsonWrite, NumberForms) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {Json(1.0), "1.0"},
      {Json(0.25), "0.25"},
      {Json(1e20), "1e20"},
      {Json(1.5e-7), "1.5e-7"},
      {Json(-2.0), "-2.0"},
      {Json(100.0), "100.0"},
      {Json(123456789012.0), "123456789012.0"},
      {Json(1e300), "1e300"},
      {Json(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {Json(std::int64_t{-5}), "-5"},
      {Json(0.1), "0.1"},
      {float_value(0.1f), "0.1"},
      {float_value(1.0f), "1.0"},
      {float_value(1e20f), "1e20"},
      {float_value(16777216.0f), "16777216.0"},
      {float_value(0.3f), "0.3"},
      {float_value(std::numeric_limits<float>::infinity()), "null"},
      {float_value(std::numeric_limits<float>::quiet_NaN()), "null"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_compact(c.value), c.text);
}

TEST(JsonEquality, KindAware) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},
      {"1.0", "1.00", true},
      {"-1", "-1.0", false},
      {"0", "-0", true},   // -0 is zero, of the kind its written form "0" reads back as
      {"-1", "1", false},
      {"[1,2]", "[1,2]", true},
      {"[1,2]", "[2,1]", false},
      {R"({"a":1,"b":[true]})", R"({"b":[true],"a":1})", true},
      {R"({"a":1})", R"({"a":1,"b":null})", false},
      {R"({"v":{"x":1}})", R"({"v":{"x":1.0}})", false},
      {"\"a\"", "\"a\"", true},
      {"null", "false", false},
  };
  for (const auto& c : cases) {
    auto a = *parse(c.a);
    auto b = *parse(c.b);
    EXPECT_EQ(value_eq(a, b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(JsonUtf8, ValidityAndRepair) {
  EXPECT_TRUE(brivane::json::is_valid_utf8("Gala é 漢 😀"));
  EXPECT_FALSE(brivane::json::is_valid_utf8("\xE9t\xE9"));        // Latin-1
  EXPECT_FALSE(brivane::json::is_valid_utf8("\xC0\xAF"));         // overlong
  EXPECT_FALSE(brivane::json::is_valid_utf8("\xED\xA0\x80"));     // surrogate
  EXPECT_FALSE(brivane::json::is_valid_utf8("\xE2\x82"));         // truncated
  EXPECT_EQ(brivane::json::to_valid_utf8("a\xE9z"), "a\xEF\xBF\xBDz");
}

TEST(JsonFloat, SaturatingConversion) {
  EXPECT_EQ(brivane::json::double_to_float(std::nan("")), 0.0f);
  EXPECT_EQ(brivane::json::double_to_float(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(brivane::json::double_to_float(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(brivane::json::double_to_float(0.5), 0.5f);
}
