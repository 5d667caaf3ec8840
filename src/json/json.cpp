#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace brivane::json {

namespace {

// Builds the value like nlohmann's DOM parser, but refuses duplicate keys and
// deep nesting instead of silently keeping the last key.
class StrictSax {
 public:
  explicit StrictSax(const ParseLimits& limits) : limits_(limits) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  // "-0" is zero: held as the unsigned kind, which is what its written form
  // "0" reads back as, so a file keeps comparing equal to its own rewrite.
  bool number_integer(Json::number_integer_t v) {
    return v == 0 ? put(Json(Json::number_unsigned_t{0})) : put(Json(v));
  }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return fail("valeur binaire inattendue"); }

  bool start_object(std::size_t) {
    if (!enter()) return false;
    return push(Json::object());
  }
  bool key(std::string& k) {
    // One lookup finds a duplicate and makes the member's place.
    auto [at, fresh] = stack_.back()->get_ref<Json::object_t&>().try_emplace(k);
    if (!fresh) return fail("clé « " + k + " » en double");
    pending_key_ = &at->second;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (!enter()) return false;
    return push(Json::array());
  }
  bool end_array() {
    stack_.pop_back();
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    if (error_.empty()) error_ = "JSON invalide vers l'octet " + std::to_string(position);
    return false;
  }

  Json root;
  std::string error_;

 private:
  bool enter() {
    if (++depth_ > limits_.max_depth) return fail("imbrication trop profonde");
    return true;
  }
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  // Places a value where the parser is: the root, the pending member, or the
  // end of the enclosing array.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *pending_key_ = std::move(v);
    return pending_key_;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool push(Json&& container) {
    stack_.push_back(place(std::move(container)));
    return true;
  }

  const ParseLimits& limits_;
  std::vector<Json*> stack_;
  Json* pending_key_ = nullptr;
  std::size_t depth_ = 0;
};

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
    if (text.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  out += text.substr(0, e);
  out.push_back('e');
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
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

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

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::optional<Json> parse(std::string_view text, std::string* error, const ParseLimits& limits) {
  auto set_error = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.size() > limits.max_bytes) return set_error("texte JSON trop long");
  // nlohmann skips a byte-order mark silently; a JSON text must not have one.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    return set_error("marque d'ordre des octets en tête du texte");
  // nlohmann's lexer takes a zero byte for the end of the input, so "{}\0x"
  // would pass. A raw zero byte is never valid JSON (inside a string it is
  // an unescaped control character), so refuse it wherever it stands.
  if (text.find('\0') != std::string_view::npos) return set_error("octet nul dans le texte JSON");
  StrictSax sax(limits);
  bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                            /*strict=*/true);
  if (!ok) return set_error(sax.error_.empty() ? "JSON invalide" : sax.error_);
  return std::move(sax.root);
}

std::string dump_pretty(const Json& value) { return dump(value, true); }
std::string dump_pretty(const OrderedJson& value) { return dump(value, true); }
std::string dump_compact(const Json& value) { return dump(value, false); }
std::string dump_compact(const OrderedJson& value) { return dump(value, false); }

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
    std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence_length(bytes, i);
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
