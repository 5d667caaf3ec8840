// The strict JSON layer: one parser, one writer and one equality for every
// file, setting and command argument of the backend.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brivane::json {

// Objects keep their members sorted by key in ascending byte order
// (std::map with std::less<std::string>, which compares bytes as unsigned).
using Json = nlohmann::json;
// Objects keep their members in insertion order: records written in the
// declaration order of their fields (settings files, some replies).
using OrderedJson = nlohmann::ordered_json;

struct ParseLimits {
  std::size_t max_depth = 256;
  std::size_t max_bytes = std::size_t{1} << 30;
};

// Parses exactly one JSON value, optionally surrounded by white space.
// Rejects duplicate object keys, nesting deeper than the limit, a byte-order
// mark, a zero byte anywhere, and any text after the value. On failure returns nothing and sets
// `error` (when given) to a French description.
std::optional<Json> parse(std::string_view text, std::string* error = nullptr,
                          const ParseLimits& limits = {});

// A member of an object text: its key and the place of its value's text.
struct MemberSpan {
  std::string key;
  std::size_t begin = 0;
  std::size_t size = 0;
};

// The members of the object a text holds, in the text's order, read without
// building their values, when parse would accept the text and give an
// object; nothing otherwise (parse then says why).
std::optional<std::vector<MemberSpan>> members_of(std::string_view text, const ParseLimits& limits = {});

// What parse refuses before reading any value (the size limit, a
// byte-order mark, a zero byte): its error text, or nothing.
std::optional<std::string> text_refusal(std::string_view text, const ParseLimits& limits);

// Two-space indented text: each member and element on its own line, "[]" and
// "{}" for empty containers, no newline after the last bracket.
std::string dump_pretty(const Json& value);
std::string dump_pretty(const OrderedJson& value);
// The same text in `out`, which it replaces; the room `out` already holds
// is kept, so a caller that reserves the size it expects copies nothing as
// the text grows.
void dump_pretty(const Json& value, std::string& out);
// Compact text without white space.
std::string dump_compact(const Json& value);
std::string dump_compact(const OrderedJson& value);

// Deep equality where numbers are equal only within the same kind: the
// unsigned integer 1, the negative integer -1 and the float 1.0 are three
// kinds, so 1 never equals 1.0.
bool value_eq(const Json& a, const Json& b);

// A 32-bit float as a JSON number that writes in the float's own shortest
// round-trip form (0.1f writes 0.1, not 0.10000000149011612); a non-finite
// value becomes null.
Json float_value(float f);

// Saturating conversions: a plain cast of an out-of-range or NaN float is
// undefined behaviour in C++. NaN gives 0.
float double_to_float(double d);  // out of range gives ±infinity

// True when the bytes are valid UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace brivane::json
