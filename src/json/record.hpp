// Records read from and written to JSON through one table of fields each.
//
// A record type T declares its fields once:
//
//   template <> struct RecordFields<AimPoint> {
//     static constexpr auto fields = std::make_tuple(
//         req("id", &AimPoint::id), req("x", &AimPoint::x), req("y", &AimPoint::y));
//   };
//
// and is then read from either form:
//   - an object with its keys (other keys ignored; a duplicate key is refused
//     by the parser; a missing required key is refused), or
//   - an array of its values in declaration order, where trailing fields that
//     have a default may be left out (fewer values than that, or more values
//     than fields, is refused).
// Integers accept JSON integers within their width only; floats accept any
// number and keep it as a 32-bit float; enumerations accept their word, or an
// object with that word as its only key and null as its value.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/json.hpp"

namespace brivane::json {

// ---- Declarations a record or an enumeration provides ----

template <class T>
struct RecordFields;  // static constexpr auto fields = std::make_tuple(req(...), opt(...));

template <class E>
struct EnumWords;  // static constexpr std::array<std::string_view, N> words; index = enum value

template <class T, class M>
struct FieldDef {
  std::string_view key;
  M T::*member;
  bool required;        // in the object form
  bool array_required;  // in the array form
};

template <class T, class M>
constexpr FieldDef<T, M> req(std::string_view key, M T::*member) {
  return {key, member, true, true};
}
// A field with a default: the member keeps its initial value when absent.
template <class T, class M>
constexpr FieldDef<T, M> opt(std::string_view key, M T::*member) {
  return {key, member, false, false};
}
// A key that an object may leave out, while the array form must still give
// its value (a programmer change is always three values long as an array).
template <class T, class M>
constexpr FieldDef<T, M> opt_key(std::string_view key, M T::*member) {
  return {key, member, false, true};
}

template <class T>
concept Record = requires { RecordFields<T>::fields; };
template <class E>
concept Enumeration = std::is_enum_v<E> && requires { EnumWords<E>::words; };

template <class E>
  requires Enumeration<E>
constexpr std::string_view word_of(E e) {
  return EnumWords<E>::words[static_cast<std::size_t>(e)];
}

template <class E>
  requires Enumeration<E>
std::optional<E> enum_from_word(std::string_view w) {
  const auto& words = EnumWords<E>::words;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == w) return static_cast<E>(i);
  return std::nullopt;
}

// ---- Reading ----

// Errors are French texts naming the place of the fault: "channels[2].attr : texte attendu".
struct ReadError {
  std::string where;
  std::string what;
  std::string text() const { return where.empty() ? what : where + " : " + what; }
  void prefix(std::string_view part) {
    if (where.empty())
      where = std::string(part);
    else if (where.front() == '[')
      where = std::string(part) + where;
    else
      where = std::string(part) + "." + where;
  }
};

namespace detail {

inline bool fail(ReadError& err, std::string what) {
  err.where.clear();
  err.what = std::move(what);
  return false;
}

template <class I>
bool read_integer(const Json& j, I& out, ReadError& err) {
  using L = std::numeric_limits<I>;
  auto range = [] {
    return std::string("entier de ") + std::to_string(static_cast<long long>(L::min())) + " à " +
           std::to_string(static_cast<unsigned long long>(L::max())) + " attendu";
  };
  if (j.is_number_unsigned()) {
    std::uint64_t v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(L::max())) return fail(err, range());
    out = static_cast<I>(v);
    return true;
  }
  if (j.is_number_integer()) {  // negative
    std::int64_t v = j.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<I>) {
      return fail(err, range());
    } else {
      if (v < static_cast<std::int64_t>(L::min()) || v > static_cast<std::int64_t>(L::max()))
        return fail(err, range());
      out = static_cast<I>(v);
      return true;
    }
  }
  return fail(err, range());
}

}  // namespace detail

template <class T>
bool read_value(const Json& j, T& out, ReadError& err);

template <class T>
bool read_record(const Json& j, T& out, ReadError& err) {
  constexpr auto& fields = RecordFields<T>::fields;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  if (j.is_object()) {
    bool ok = true;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if (!ok) return;
            auto it = j.find(std::string(field.key));
            if (it == j.end()) {
              if (field.required) {
                ok = detail::fail(err, "champ « " + std::string(field.key) + " » manquant");
              }
              return;
            }
            if (!read_value(*it, out.*(field.member), err)) {
              err.prefix(field.key);
              ok = false;
            }
          };
          (one(f), ...);
        },
        fields);
    return ok;
  }
  if (j.is_array()) {
    std::size_t given = j.size();
    if (given > n) return detail::fail(err, "trop de valeurs (" + std::to_string(n) + " au plus)");
    bool ok = true;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            std::size_t i = index++;
            if (!ok) return;
            if (i >= given) {
              if (field.array_required)
                ok = detail::fail(err, "trop peu de valeurs (« " + std::string(field.key) +
                                           " » manquant)");
              return;
            }
            if (!read_value(j[i], out.*(field.member), err)) {
              err.prefix(field.key);
              ok = false;
            }
          };
          (one(f), ...);
        },
        fields);
    return ok;
  }
  return detail::fail(err, "objet ou tableau attendu");
}

template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
template <class T>
struct IsStdArray : std::false_type {};
template <class U, std::size_t N>
struct IsStdArray<std::array<U, N>> : std::true_type {};

template <class T>
bool read_value(const Json& j, T& out, ReadError& err) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return detail::fail(err, "booléen attendu");
    out = j.get<bool>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return detail::read_integer(j, out, err);
  } else if constexpr (std::is_same_v<T, float>) {
    if (!j.is_number()) return detail::fail(err, "nombre attendu");
    out = double_to_float(j.get<double>());
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    if (!j.is_number()) return detail::fail(err, "nombre attendu");
    out = j.get<double>();
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return detail::fail(err, "texte attendu");
    out = j.get_ref<const std::string&>();
    return true;
  } else if constexpr (std::is_same_v<T, Json>) {
    out = j;
    return true;
  } else if constexpr (Enumeration<T>) {
    const std::string* w = nullptr;
    if (j.is_string()) {
      w = &j.get_ref<const std::string&>();
    } else if (j.is_object() && j.size() == 1 && j.begin().value().is_null()) {
      w = &j.begin().key();
    }
    if (!w) return detail::fail(err, "mot attendu");
    auto e = enum_from_word<T>(*w);
    if (!e) return detail::fail(err, "mot inconnu « " + *w + " »");
    out = *e;
    return true;
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type v{};
    if (!read_value(j, v, err)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) return detail::fail(err, "liste attendue");
    T list;
    list.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      typename T::value_type v{};
      if (!read_value(j[i], v, err)) {
        err.prefix("[" + std::to_string(i) + "]");
        return false;
      }
      list.push_back(std::move(v));
    }
    out = std::move(list);
    return true;
  } else if constexpr (IsStdArray<T>::value) {
    if (!j.is_array() || j.size() != std::tuple_size_v<T>)
      return detail::fail(err, "liste de " + std::to_string(std::tuple_size_v<T>) +
                                   " valeurs attendue");
    T arr{};
    for (std::size_t i = 0; i < arr.size(); ++i) {
      if (!read_value(j[i], arr[i], err)) {
        err.prefix("[" + std::to_string(i) + "]");
        return false;
      }
    }
    out = arr;
    return true;
  } else if constexpr (Record<T>) {
    T rec{};
    if (!read_record(j, rec, err)) return false;
    out = std::move(rec);
    return true;
  } else {
    static_assert(sizeof(T) == 0, "no JSON reader for this type");
  }
}

// Reads a whole value; nothing is written to `out` unless every part was read.
template <class T>
std::optional<T> read(const Json& j, ReadError& err) {
  T v{};
  if (!read_value(j, v, err)) return std::nullopt;
  return v;
}

// ---- Writing ----
// Records become objects with their keys in declaration order (OrderedJson);
// floats use float_value, enumerations their word, optionals null.

template <class T>
OrderedJson write_value(const T& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string> ||
                std::is_same_v<T, double>) {
    return OrderedJson(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return OrderedJson(float_value(v));
  } else if constexpr (std::is_same_v<T, Json>) {
    return OrderedJson(v);
  } else if constexpr (Enumeration<T>) {
    return OrderedJson(std::string(word_of(v)));
  } else if constexpr (IsOptional<T>::value) {
    return v ? write_value(*v) : OrderedJson(nullptr);
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    OrderedJson a = OrderedJson::array();
    for (const auto& e : v) a.push_back(write_value(e));
    return a;
  } else if constexpr (Record<T>) {
    OrderedJson o = OrderedJson::object();
    std::apply([&](const auto&... f) { ((o[std::string(f.key)] = write_value(v.*(f.member))), ...); },
               RecordFields<T>::fields);
    return o;
  } else {
    static_assert(sizeof(T) == 0, "no JSON writer for this type");
  }
}

}  // namespace brivane::json
