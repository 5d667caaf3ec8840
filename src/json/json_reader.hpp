// The byte reader behind json::parse and behind the records read straight
// from text (text_record.hpp): one lexer, so both read every number, string
// and literal alike and refuse the same texts.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace brivane::json::detail {

// Length of the UTF-8 sequence at `p`, as RFC 3629 allows it (no
// overlongs, no surrogates, nothing past U+10FFFF), or 0 when invalid; then
// `bad` (when given) is the offset of the first byte that does not fit,
// the end of the text counting as one.
inline std::size_t utf8_sequence_length(const char* p, const char* end, std::size_t* bad = nullptr) {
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

// Keys are short: a byte loop beats a call to memcmp.
inline bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A recursive-descent reader straight over the bytes, building the same tree
// nlohmann's strict parser builds and refusing what it refuses, with its
// error positions: N in "vers l'octet N" counts the bytes its lexer had read
// when it stopped (the offending byte included, one past the end for a text
// cut short, up to the end of the token for a token out of place).
// Recursion is bounded by the depth limit. Its lexing steps are open to the
// readers that walk a text themselves: on failure each sets `error` and
// leaves the reader where it stopped.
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

  // ---- For readers that walk the text themselves (text_record.hpp)

  // The next byte past white space, or '\0' at the end (a zero byte is
  // never valid JSON, so it stands for nothing else).
  char peek() {
    skip_space();
    return p_ == end_ ? '\0' : *p_;
  }
  // Only white space is left.
  bool done() {
    skip_space();
    return p_ == end_;
  }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

  // Walks the array at the reader's place: item() reads each element (the
  // reader on it) and says whether it could.
  template <class F>
  bool elements(F&& item) {
    bool empty = false;
    if (peek() != '[' || !open(']', empty)) return false;
    if (empty) return true;
    while (true) {
      if (!item()) return false;
      const Next next = after_item(']');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  // Walks the object at the reader's place: member(key) reads each value
  // (the reader on it) and says whether it could; `key` lasts until the
  // value is read.
  template <class F>
  bool members(F&& member) {
    bool empty = false;
    if (peek() != '{' || !open('}', empty)) return false;
    if (empty) return true;
    while (true) {
      if (peek() != '"') return false;
      key_.clear();
      if (!string(key_) || peek() != ':') return false;
      ++p_;
      skip_space();
      if (!member(std::string_view(key_))) return false;
      const Next next = after_item('}');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  // Reads past one value (p_ on its first byte) as value() reads it,
  // refusing the same texts, duplicate keys included, without building it.
  bool skip_value() {
    if (p_ == end_) return fail_at(p_);
    switch (*p_) {
      case '{': return skip_object();
      case '[': return elements([&] { return skip_value(); });
      case '"': {
        bool escaped = false;
        return skip_string(escaped);
      }
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        // A short whole number is always sound; any other is read as value() reads it.
        const char* start = p_;
        if (!number_syntax()) return false;
        const char* digits = *start == '-' ? start + 1 : start;
        if (p_ - digits <= 18 && std::all_of(digits, p_, is_digit)) return true;
        p_ = start;
        Json number_value;
        return number(number_value);
      }
      default:
        return out_of_place(p_);
    }
  }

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

  // Steps into the container whose bracket is under the reader: false when
  // it is too deep; `empty` when `close` follows at once, which leaves it.
  bool open(char close, bool& empty) {
    if (!enter()) return false;
    ++p_;
    skip_space();
    empty = p_ != end_ && *p_ == close;
    if (empty) {
      ++p_;
      --depth_;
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
    bool empty = false;
    if (!open('}', empty)) return false;
    out = Json::object();
    if (empty) return true;
    auto& members = out.get_ref<Json::object_t&>();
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
    bool empty = false;
    if (!open(']', empty)) return false;
    if (empty) {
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

 private:
  // The keys of an object being skipped: as they stand in the text, or
  // decoded in `decoded` (each ending at its entry of `ends`) for those
  // with an escape.
  struct KeyList {
    std::vector<std::string_view> plain;
    std::string decoded;
    std::vector<std::size_t> ends;
  };

  // As string() reads it (p_ on the opening quote), copying nothing;
  // `escaped` tells whether an escape stood in it.
  bool skip_string(bool& escaped) {
    ++p_;
    while (true) {
      while (p_ != end_ && kStringClass[static_cast<unsigned char>(*p_)] == kPlain) ++p_;
      if (p_ == end_) return fail_at(p_);
      switch (kStringClass[static_cast<unsigned char>(*p_)]) {
        case kQuote: ++p_; return true;
        case kBackslash:
          escaped = true;
          skipped_.clear();
          if (!escape(skipped_)) return false;
          break;
        case kHigh: {
          std::size_t bad = 0;
          const std::size_t n = utf8_sequence_length(p_, end_, &bad);
          if (n == 0) return fail_at(p_ + bad);
          p_ += n;
          break;
        }
        default: return fail_at(p_);
      }
    }
  }

  bool skip_object() {
    bool empty = false;
    if (!open('}', empty)) return false;
    if (empty) return true;
    // By index: the lists of deeper objects may grow the list of lists.
    const std::size_t level = depth_ - 1;
    if (keys_.size() <= level) keys_.resize(level + 1);
    keys_[level].plain.clear();
    keys_[level].decoded.clear();
    keys_[level].ends.clear();
    while (true) {
      if (p_ == end_ || *p_ != '"') return out_of_place(p_);
      const char* start = p_;
      bool escaped = false;
      if (!skip_string(escaped)) return false;
      if (!escaped) {
        keys_[level].plain.emplace_back(start + 1, static_cast<std::size_t>(p_ - start - 2));
      } else {
        p_ = start;
        if (!string(keys_[level].decoded)) return false;
        keys_[level].ends.push_back(keys_[level].decoded.size());
      }
      skip_space();
      if (p_ == end_ || *p_ != ':') return out_of_place(p_);
      ++p_;
      skip_space();
      if (!skip_value()) return false;
      const Next next = after_item('}');
      if (next == Next::Wrong) return false;
      if (next == Next::Closed) return distinct_keys(keys_[level]);
    }
  }

  bool distinct_keys(const KeyList& keys) {
    views_.assign(keys.plain.begin(), keys.plain.end());
    std::size_t from = 0;
    for (std::size_t end : keys.ends) {
      views_.emplace_back(keys.decoded.data() + from, end - from);
      from = end;
    }
    bool repeated = false;
    if (views_.size() <= 16) {
      for (std::size_t i = 1; i < views_.size() && !repeated; ++i)
        for (std::size_t j = 0; j < i && !repeated; ++j)
          repeated = same_key(views_[i], views_[j]);
    } else {
      std::sort(views_.begin(), views_.end());
      repeated = std::adjacent_find(views_.begin(), views_.end()) != views_.end();
    }
    if (repeated) {
      error = "clé en double";
      return false;
    }
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  ParseLimits limits_;
  std::size_t depth_ = 0;
  std::vector<std::vector<Json>> scratch_;  // by depth
  std::vector<KeyList> keys_;               // by depth, for skip_value
  std::vector<std::string_view> views_;
  std::string skipped_;
  std::string key_;  // the key members() read last
};

}  // namespace brivane::json::detail
