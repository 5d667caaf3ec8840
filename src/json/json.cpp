/*
 * Reads and writes JSON text for nlohmann values, with its own rules in place of the library's.
 * Both readers first pass the text through text_refusal; parse then builds a whole value, while
 * members_of notes where each top-level member lies. The dump functions share write_value, which
 * decides layout, escapes and number text. The rest compares values strictly, narrows and widens
 * floats, and checks or repairs UTF-8.
 */
#include "json/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "json/json_reader.hpp"

namespace brivane::json {

namespace {

using detail::Reader;
using detail::utf8_sequence_length;

// Copies unescaped stretches in one piece: for a"b it appends a, then the escaped quote, then b
// after the loop. Bytes from 0x80 up pass unchanged, so the input should already be valid UTF-8.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // start of the run of characters written as they are
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out.push_back('"');
}

// Shortest round-trip text of a double, always reading back as a float:
// "1.0", "0.25", "1e20", "1.5e-7" (no "+" and no leading zeros in exponents).
void append_double(std::string& out, double d) {
  // JSON has no infinity or NaN, so these become null and do not read back as numbers.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  auto e = text.find('e');
  if (e == std::string_view::npos) {
    out += text;
    // Without the added ".0", 1.0 would be written "1" and read back as an integer.
    if (text.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  out += text.substr(0, e);
  out.push_back('e');
  // to_chars writes a sign and at least two exponent digits: "1.5e-07" keeps its minus, drops the
  // zero and ends as "1.5e-7", and "1e+20" as "1e20".
  std::string_view exp = text.substr(e + 1);
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    if (exp[0] == '-') out.push_back('-');
    exp.remove_prefix(1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
  out += exp;
}

template <class I>
void append_integer(std::string& out, I n) {
  // Twenty characters are the most a 64-bit integer needs, sign included, so to_chars cannot run
  // out of room and its error code is not looked at.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// indent is the level of the value itself: children go one level deeper and the closing bracket
// returns to it. In pretty form {"a":[1]} puts "a" after two spaces, 1 after four, ] after two and
// } at the margin. Object members come in the container's own order.
template <class J>
void write_value(std::string& out, const J& v, int indent, bool pretty) {
  using T = nlohmann::detail::value_t;
  auto newline = [&](int level) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  switch (v.type()) {
    case T::null:
    case T::discarded: out += "null"; break;
    case T::boolean: out += v.template get<bool>() ? "true" : "false"; break;
    case T::number_integer: append_integer(out, v.template get<std::int64_t>()); break;
    case T::number_unsigned: append_integer(out, v.template get<std::uint64_t>()); break;
    case T::number_float: append_double(out, v.template get<double>()); break;
    case T::string: append_escaped(out, v.template get_ref<const std::string&>()); break;
    // JSON has no form for binary data, so its content is dropped.
    case T::binary: out += "null"; break;
    case T::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(indent + 1);
        write_value(out, e, indent + 1, pretty);
      }
      newline(indent);
      out.push_back(']');
      break;
    }
    case T::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        newline(indent + 1);
        append_escaped(out, it.key());
        out += pretty ? ": " : ":";
        write_value(out, it.value(), indent + 1, pretty);
      }
      newline(indent);
      out.push_back('}');
      break;
    }
  }
}

template <class J>
std::string dump(const J& v, bool pretty) {
  std::string out;
  write_value(out, v, 0, pretty);
  return out;
}

}  // namespace

std::optional<std::string> text_refusal(std::string_view text, const ParseLimits& limits) {
  // Tested first, so the search for a zero byte does not run over an oversized text. A text of
  // exactly max_bytes passes.
  if (text.size() > limits.max_bytes) return "texte JSON trop long";
  // A JSON text must not start with a byte-order mark.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    return "marque d'ordre des octets en tête du texte";
  // A raw zero byte is never valid JSON (inside a string it is an unescaped
  // control character): refused wherever it stands, with its own text.
  if (text.find('\0') != std::string_view::npos) return "octet nul dans le texte JSON";
  return std::nullopt;
}

// error may be null, and is left untouched on success.
std::optional<Json> parse(std::string_view text, std::string* error, const ParseLimits& limits) {
  auto set_error = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (auto refused = text_refusal(text, limits)) return set_error(std::move(*refused));
  Json root;
  Reader reader(text, limits);
  if (!reader.document(root)) return set_error(std::move(reader.error));
  return root;
}

// Gives the key, offset and size of each top-level value without building it. The offsets count
// from the start of text, so the caller must keep that text. Nothing returned does not mean the
// text is bad: a repeated key or a seventeenth member also ends here, and parse has to decide.
std::optional<std::vector<MemberSpan>> members_of(std::string_view text, const ParseLimits& limits) {
  if (text_refusal(text, limits)) return std::nullopt;
  Reader reader(text, limits);
  std::vector<MemberSpan> members;
  const bool read = reader.members([&](std::string_view key) {
    // A call has a few members: many are left to parse, which sorts them.
    if (members.size() == 16) return false;
    for (const auto& before : members)
      if (before.key == key) return false;
    MemberSpan m{std::string(key), reader.offset(), 0};
    if (!reader.skip_value()) return false;
    m.size = reader.offset() - m.begin;
    members.push_back(std::move(m));
    return true;
  });
  // done() is asked too, so that text left over after the object is refused.
  if (!read || !reader.done()) return std::nullopt;
  return members;
}

std::string dump_pretty(const Json& value) { return dump(value, true); }
void dump_pretty(const Json& value, std::string& out) {
  out.clear();
  write_value(out, value, 0, true);
}
std::string dump_pretty(const OrderedJson& value) { return dump(value, true); }
std::string dump_compact(const Json& value) { return dump(value, false); }
std::string dump_compact(const OrderedJson& value) { return dump(value, false); }

// Stricter than nlohmann's ==, which finds 1 and 1.0 equal: here the types must match at every
// level, and a signed 1 also differs from an unsigned 1. Two NaN values are unequal.
bool value_eq(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  using T = nlohmann::detail::value_t;
  switch (a.type()) {
    case T::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!value_eq(a[i], b[i])) return false;
      return true;
    }
    case T::object: {
      if (a.size() != b.size()) return false;
      // Walking both objects in step relies on the sorted keys of Json; the size test above keeps
      // ib from running past its end.
      auto ia = a.begin();
      auto ib = b.begin();
      for (; ia != a.end(); ++ia, ++ib)
        if (ia.key() != ib.key() || !value_eq(ia.value(), ib.value())) return false;
      return true;
    }
    default:
      return a == b;  // same type: nlohmann compares by value
  }
}

// NaN becomes 0. The range is tested before the cast because C++ leaves converting a double
// outside float's range undefined. The edge lies about half a float step above FLT_MAX:
// 3.4028235e38 gives FLT_MAX, 3.5e38 infinity.
float double_to_float(double d) {
  if (std::isnan(d)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) {
    // Values that round to FLT_MAX still do; beyond the rounding edge, infinity.
    return d < kMax * (1.0 + 0x1p-25) ? std::numeric_limits<float>::max()
                                      : std::numeric_limits<float>::infinity();
  }
  if (d < -kMax) {
    return d > -kMax * (1.0 + 0x1p-25) ? -std::numeric_limits<float>::max()
                                       : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

// Goes through the float's shortest text so that 0.1f becomes the double 0.1; a direct cast would
// give 0.10000000149011612 and be written that way.
Json float_value(float f) {
  if (!std::isfinite(f)) return Json(nullptr);
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0.0;
  std::from_chars(buf, res.ptr, d);
  return Json(d);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence_length(bytes.data() + i, bytes.data() + bytes.size());
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Each byte that starts no valid sequence becomes U+FFFD and the scan moves on by one, so the next
// good character is kept. The mark takes three bytes, so the result can outgrow the input: a,
// 0xFF, b goes from three bytes to five.
std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence_length(bytes.data() + i, bytes.data() + bytes.size());
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace brivane::json
