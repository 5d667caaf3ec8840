// Records read straight from JSON text, through the field tables of
// record.hpp and with their checks, but with no tree in between.
//
// A reader here either gives exactly what parse followed by read_value would
// give for the same text, or gives up (false) and says nothing more: on any
// fault of the text or of a value, and on what it leaves to the tree (an
// enumeration's object form reads through a tree of its own). The caller
// then reads the text the tree's way, which says what is wrong. Every number
// goes through the parser's own lexer and the tree readers' own checks, so
// the two cannot read a value differently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json_reader.hpp"
#include "json/record.hpp"

namespace brivane::json {

class TextReader : public detail::Reader {
 public:
  using detail::Reader::Reader;

  // A member that nothing reads (the reader on its value, `key` its key):
  // read past, and refused when its key came before in `others`.
  bool skip_other(std::string_view key, std::vector<std::string>& others) {
    for (const auto& o : others)
      if (o == key) return false;
    others.emplace_back(key);
    return skip_value();
  }
};

template <class T>
bool read_text_value(TextReader& r, T& out);

namespace detail {

// Runs f(field) on the field numbered `index` of a field table.
template <class Fields, class F>
void with_field(const Fields& fields, std::size_t index, F&& f) {
  std::size_t i = 0;
  std::apply([&](const auto&... field) { ((i++ == index ? f(field) : void()), ...); }, fields);
}

// The number of the field whose key is `key`, or the number of fields.
template <class Fields>
std::size_t field_index(const Fields& fields, std::string_view key) {
  constexpr std::size_t n = std::tuple_size_v<Fields>;
  std::size_t i = 0, found = n;
  auto one = [&](const auto& field) {
    if (found == n && same_key(field.key, key)) found = i;
    ++i;
  };
  std::apply([&](const auto&... field) { (one(field), ...); }, fields);
  return found;
}

// True when every field that `needed` asks for is among the first `given`
// (the array form), or marked in `seen` (the object form).
template <class Fields, class Needed>
bool fields_given(const Fields& fields, Needed&& needed) {
  bool complete = true;
  std::size_t i = 0;
  std::apply([&](const auto&... field) { ((complete = complete && needed(field, i++)), ...); }, fields);
  return complete;
}

template <class T>
bool read_text_record(TextReader& r, T& out) {
  constexpr auto& fields = RecordFields<T>::fields;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  static_assert(n <= 64, "a record of more than 64 fields");
  auto read_field = [&](std::size_t index) {
    bool ok = false;
    with_field(fields, index, [&](const auto& field) { ok = read_text_value(r, out.*(field.member)); });
    return ok;
  };
  const char c = r.peek();
  if (c == '{') {
    std::uint64_t seen = 0;
    std::vector<std::string> others;  // keys no field has (rare)
    const bool read = r.members([&](std::string_view key) {
      const std::size_t index = field_index(fields, key);
      if (index == n) return r.skip_other(key, others);
      if (seen >> index & 1) return false;  // the parser refuses a key twice
      seen |= std::uint64_t{1} << index;
      return read_field(index);
    });
    return read && fields_given(fields, [&](const auto& field, std::size_t i) {
             return !field.required || (seen >> i & 1);
           });
  }
  if (c == '[') {
    std::size_t given = 0;
    const bool read = r.elements([&] { return given < n && read_field(given++); });
    return read && fields_given(fields, [&](const auto& field, std::size_t i) {
             return i < given || !field.array_required;
           });
  }
  return false;
}

inline bool is_number_start(char c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace detail

// Reads one value at the reader's place (white space before it skipped).
template <class T>
bool read_text_value(TextReader& r, T& out) {
  const char c = r.peek();
  if constexpr (std::is_same_v<T, bool>) {
    if (c == 't' && r.literal("true")) {
      out = true;
      return true;
    }
    if (c == 'f' && r.literal("false")) {
      out = false;
      return true;
    }
    return false;
  } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    // The parser's number and the tree reader's check of it.
    Json number;
    if (!detail::is_number_start(c) || !r.number(number)) return false;
    ReadError ignored;
    return read_value(number, out, ignored);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (c != '"') return false;
    std::string s;
    if (!r.string(s)) return false;
    out = std::move(s);
    return true;
  } else if constexpr (std::is_same_v<T, Json>) {
    Json v;
    if (c == '\0' || !r.value(v)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (Enumeration<T>) {
    Json v;
    ReadError ignored;
    if (c == '{') return r.value(v) && read_value(v, out, ignored);  // the object form, through a tree
    if (c != '"') return false;
    std::string word;
    if (!r.string(word)) return false;
    auto e = enum_from_word<T>(word);
    if (!e) return false;
    out = *e;
    return true;
  } else if constexpr (IsOptional<T>::value) {
    if (c == 'n') {
      if (!r.literal("null")) return false;
      out.reset();
      return true;
    }
    typename T::value_type v{};
    if (!read_text_value(r, v)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (IsVector<T>::value) {
    T list;
    const bool read = r.elements([&] {
      typename T::value_type v{};
      if (!read_text_value(r, v)) return false;
      list.push_back(std::move(v));
      return true;
    });
    if (!read) return false;
    out = std::move(list);
    return true;
  } else if constexpr (IsStdArray<T>::value) {
    T arr{};
    std::size_t given = 0;
    if (!r.elements([&] { return given < arr.size() && read_text_value(r, arr[given++]); }) || given != arr.size())
      return false;
    out = arr;
    return true;
  } else if constexpr (Record<T>) {
    T rec{};
    if (!detail::read_text_record(r, rec)) return false;
    out = std::move(rec);
    return true;
  } else {
    static_assert(sizeof(T) == 0, "no JSON reader for this type");
  }
}

// Reads a whole text (one value, white space around it) within the limits;
// nothing is written to `out` unless every part was read.
template <class T>
bool read_text(std::string_view text, T& out, const ParseLimits& limits = {}) {
  if (text_refusal(text, limits)) return false;
  TextReader r(text, limits);
  T v{};
  if (!read_text_value(r, v) || !r.done()) return false;
  out = std::move(v);
  return true;
}

}  // namespace brivane::json
