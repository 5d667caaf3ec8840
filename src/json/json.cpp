#include "json/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace brivane::json {

namespace {

// Length of the UTF-8 sequence at `p`, as RFC 3629 allows it (no
// overlongs, no surrogates, nothing past U+10FFFF), or 0 when invalid; then
// `bad` (when given) is the offset of the first byte that does not fit,
// the end of the text counting as one.
std::size_t utf8_sequence_length(const char* p, const char* end, std::size_t* bad = nullptr) {
  auto refuse = [&](std::size_t at) {
    if (bad) *bad = at;
    return std::size_t{0};
  };
  const auto c = static_cast<unsigned char>(*p);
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
    return refuse(0);
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (p + k == end) return refuse(k);
    const auto b = static_cast<unsigned char>(p[k]);
    if (b < lo || b > hi) return refuse(k);
    lo = 0x80;
    hi = 0xBF;
  }
  return n;
}

// A recursive-descent reader straight over the bytes, building the same tree
// nlohmann's strict parser builds and refusing what it refuses, with its
// error positions: N in "vers l'octet N" counts the bytes its lexer had read
// when it stopped (the offending byte included, one past the end for a text
// cut short, up to the end of the token for a token out of place).
// Recursion is bounded by the depth limit.
class Reader {
 public:
  Reader(std::string_view text, const ParseLimits& limits)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), limits_(limits) {}

  bool document(Json& out) {
    skip_space();
    if (!value(out)) return false;
    skip_space();
    if (p_ != end_) return out_of_place(p_);
    return true;
  }

  std::string error;

 private:
  enum : unsigned char { kPlain = 0, kQuote, kBackslash, kControl, kHigh };
  // What each byte is inside a string.
  static constexpr std::array<unsigned char, 256> kStringClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = kControl;
    t['"'] = kQuote;
    t['\\'] = kBackslash;
    for (int c = 0x80; c < 0x100; ++c) t[c] = kHigh;
    return t;
  }();

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // The lexer stopped on the byte at `at` (the end: it read past the text).
  bool fail_at(const char* at) {
    error = "JSON invalide vers l'octet " + std::to_string(at - begin_ + 1);
    return false;
  }
  bool fail_after(const char* end_of_token) {
    error = "JSON invalide vers l'octet " + std::to_string(end_of_token - begin_);
    return false;
  }

  // A token stands where another was expected: the lexer reads it whole
  // first, so the position is at its end, or where it could not be read.
  bool out_of_place(const char* at) {
    if (at == end_) return fail_at(at);
    p_ = at;
    switch (*at) {
      case '"': {
        std::string ignored;
        if (!string(ignored)) return false;
        return fail_after(p_);
      }
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!number_syntax()) return false;
        return fail_after(p_);
      case 't': return literal("true") && fail_after(p_);
      case 'f': return literal("false") && fail_after(p_);
      case 'n': return literal("null") && fail_after(p_);
      default:
        // The lexer checks a byte-order mark once, before anything else: a
        // first byte 0xEF must be followed by 0xBB 0xBF.
        if (at == begin_ && static_cast<unsigned char>(*at) == 0xEF) {
          if (at + 1 == end_ || static_cast<unsigned char>(at[1]) != 0xBB) return fail_at(at + 1);
          return fail_at(at + 2);
        }
        return fail_at(at);
    }
  }

  bool enter() {
    if (++depth_ > limits_.max_depth) {
      error = "imbrication trop profonde";
      return false;
    }
    return true;
  }

  bool value(Json& out) {
    if (p_ == end_) return fail_at(p_);
    switch (*p_) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = Json(std::move(s));
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        out = Json(true);
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = Json(false);
        return true;
      case 'n':
        if (!literal("null")) return false;
        out = Json(nullptr);
        return true;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return number(out);
      default:
        return out_of_place(p_);
    }
  }

  bool object(Json& out) {
    if (!enter()) return false;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    ++p_;
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      --depth_;
      return true;
    }
    std::string key;
    while (true) {
      if (p_ == end_ || *p_ != '"') return out_of_place(p_);
      key.clear();
      if (!string(key)) return false;
      // Keys often come in order: the hint makes that insertion constant
      // time, and a wrong hint costs one ordinary lookup.
      const std::size_t before = members.size();
      auto at = members.emplace_hint(members.end(), std::move(key), nullptr);
      if (members.size() == before) {
        error = "clé « " + at->first + " » en double";
        return false;
      }
      skip_space();
      if (p_ == end_ || *p_ != ':') return out_of_place(p_);
      ++p_;
      skip_space();
      if (!value(at->second)) return false;
      const Next next = after_item('}');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  // After a member or an element: a comma, more follows; the closing
  // bracket, the container is done; anything else is out of place.
  enum class Next { More, Closed, Wrong };
  Next after_item(char close) {
    skip_space();
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      skip_space();
      return Next::More;
    }
    if (p_ != end_ && *p_ == close) {
      ++p_;
      --depth_;
      return Next::Closed;
    }
    out_of_place(p_);
    return Next::Wrong;
  }

  bool array(Json& out) {
    if (!enter()) return false;
    ++p_;
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      --depth_;
      out = Json::array();
      return true;
    }
    // The elements gather in this depth's scratch list, kept from array to
    // array, and move to the array once counted: one allocation each.
    const std::size_t level = depth_ - 1;
    if (scratch_.size() <= level) scratch_.resize(level + 1);
    const std::size_t first = scratch_[level].size();
    while (true) {
      Json element;
      if (!value(element)) return false;
      scratch_[level].push_back(std::move(element));  // by index: the scratch lists may have grown
      const Next next = after_item(']');
      if (next == Next::More) continue;
      if (next == Next::Wrong) return false;
      auto& items = scratch_[level];
      out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      elements.reserve(items.size() - first);
      std::move(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(), std::back_inserter(elements));
      items.resize(first);
      return true;
    }
  }

  bool literal(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i)
      if (p_ + i == end_ || p_[i] != word[i]) return fail_at(p_ + i);
    p_ += word.size();
    return true;
  }

  // Four hex digits after "\u" (p_ on the 'u').
  bool hex4(unsigned& code) {
    code = 0;
    for (int i = 1; i <= 4; ++i) {
      const char* at = p_ + i;
      if (at == end_) return fail_at(at);
      const char c = *at;
      unsigned d;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else return fail_at(at);
      code = code << 4 | d;
    }
    p_ += 5;
    return true;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // p_ on the backslash; appends what the escape stands for.
  bool escape(std::string& out) {
    ++p_;
    if (p_ == end_) return fail_at(p_);
    switch (*p_) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        unsigned code;
        if (!hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return fail_at(p_ - 1);  // a low half alone
        if (code >= 0xD800 && code <= 0xDBFF) {
          // A high half: "\u" and a low half must follow.
          if (p_ == end_ || *p_ != '\\') return fail_at(p_);
          if (p_ + 1 == end_ || p_[1] != 'u') return fail_at(p_ + 1);
          ++p_;
          unsigned low;
          if (!hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail_at(p_ - 1);
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
      }
      default: return fail_at(p_);
    }
    ++p_;
    return true;
  }

  // A UTF-8 sequence of two to four bytes (p_ on its first byte), copied to `out`.
  bool utf8(std::string& out) {
    std::size_t bad = 0;
    const std::size_t n = utf8_sequence_length(p_, end_, &bad);
    if (n == 0) return fail_at(p_ + bad);
    out.append(p_, n);
    p_ += n;
    return true;
  }

  // p_ on the opening quote; leaves it past the closing one.
  bool string(std::string& out) {
    ++p_;
    while (true) {
      const char* run = p_;
      while (p_ != end_ && kStringClass[static_cast<unsigned char>(*p_)] == kPlain) ++p_;
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return fail_at(p_);  // no closing quote
      switch (kStringClass[static_cast<unsigned char>(*p_)]) {
        case kQuote: ++p_; return true;
        case kBackslash:
          if (!escape(out)) return false;
          break;
        case kHigh:
          if (!utf8(out)) return false;
          break;
        default: return fail_at(p_);  // a control character must be escaped
      }
    }
  }

  // Reads past a number's text as JSON writes it (p_ on its first byte).
  bool number_syntax() {
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail_at(p_);
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return fail_at(p_);
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return fail_at(p_);
      while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    return true;
  }

  // Unsigned when it is a whole number without sign that fits 64 bits,
  // integer when negative and fits, "-0" as the unsigned 0 (the kind its
  // written form "0" reads back as); else the nearest double, and a number
  // too large for one is refused.
  bool number(Json& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    const char* digits = negative ? p_ + 1 : p_;
    // The common case first: a short whole number.
    std::uint64_t whole = 0;
    const char* q = digits;
    while (q != end_ && is_digit(*q) && q - digits < 18) whole = whole * 10 + static_cast<unsigned>(*q++ - '0');
    const bool leading_zero = q - digits > 1 && *digits == '0';
    if (q != digits && !leading_zero && (q == end_ || (!is_digit(*q) && *q != '.' && *q != 'e' && *q != 'E'))) {
      p_ = q;
      if (!negative) out = Json(Json::number_unsigned_t{whole});
      else if (whole == 0) out = Json(Json::number_unsigned_t{0});
      else out = Json(-static_cast<Json::number_integer_t>(whole));  // 18 digits: within range
      return true;
    }
    if (!number_syntax()) return false;
    const std::size_t count = static_cast<std::size_t>(p_ - digits);
    const bool integral = std::find_if(digits, p_, [](char c) { return !is_digit(c); }) == p_;
    if (integral && count <= 20) {
      std::uint64_t n = 0;
      bool fits = true;
      for (const char* d = digits; d != p_; ++d) {
        const unsigned v = static_cast<unsigned>(*d - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - v) / 10) {
          fits = false;
          break;
        }
        n = n * 10 + v;
      }
      if (fits && !negative) {
        out = Json(Json::number_unsigned_t{n});
        return true;
      }
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (fits && negative && n <= kMinMagnitude) {
        if (n == 0) out = Json(Json::number_unsigned_t{0});
        else out = Json(n == kMinMagnitude ? std::numeric_limits<Json::number_integer_t>::min()
                                           : -static_cast<Json::number_integer_t>(n));
        return true;
      }
    }
    double d = 0.0;
    const auto res = std::from_chars(start, p_, d);
    if (res.ec == std::errc::result_out_of_range) {
      if (overflows(digits, p_)) return fail_after(p_);
      d = negative ? -0.0 : 0.0;
    }
    out = Json(d);
    return true;
  }

  // For a number out of a double's range: whether it is too large rather
  // than too small, from the place of its first significant digit.
  static bool overflows(const char* digits, const char* end) {
    long long place = 0;  // the power of ten just above the first significant digit
    bool seen = false, fraction = false;
    const char* q = digits;
    for (; q != end && *q != 'e' && *q != 'E'; ++q) {
      if (*q == '.') {
        fraction = true;
        continue;
      }
      if (!seen && *q == '0') {
        if (fraction) --place;
        continue;
      }
      seen = true;
      if (!fraction) ++place;
    }
    long long exponent = 0;
    if (q != end) {
      ++q;
      const bool minus = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      for (; q != end; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1'000'000'000LL);
      if (minus) exponent = -exponent;
    }
    return place + exponent > 0;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const ParseLimits& limits_;
  std::size_t depth_ = 0;
  std::vector<std::vector<Json>> scratch_;  // by depth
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

}  // namespace

std::optional<std::string> text_refusal(std::string_view text, const ParseLimits& limits) {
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
    std::size_t n = utf8_sequence_length(bytes.data() + i, bytes.data() + bytes.size());
    if (n == 0) return false;
    i += n;
  }
  return true;
}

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
