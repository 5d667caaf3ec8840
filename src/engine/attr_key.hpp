// The key of every per-attribute map of the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivane {

// Key of every per-attribute map: equal when the id and the name, byte for
// byte, are equal.
struct AttrKey {
  std::uint32_t fixture = 0;
  std::string attr;
  bool operator==(const AttrKey&) const = default;
};

// A key to look up without building a string.
struct AttrKeyView {
  std::uint32_t fixture = 0;
  std::string_view attr;
};

struct AttrKeyHash {
  using is_transparent = void;
  static std::size_t mix(std::uint32_t fixture, std::string_view attr) noexcept {
    std::size_t h = std::hash<std::string_view>{}(attr);
    return h ^ (static_cast<std::size_t>(fixture) * 0x9E3779B97F4A7C15ull);
  }
  std::size_t operator()(const AttrKey& k) const noexcept { return mix(k.fixture, k.attr); }
  std::size_t operator()(const AttrKeyView& k) const noexcept { return mix(k.fixture, k.attr); }
};

struct AttrKeyEq {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return a.fixture == b.fixture && std::string_view(a.attr) == std::string_view(b.attr);
  }
};

template <class V>
using AttrMap = std::unordered_map<AttrKey, V, AttrKeyHash, AttrKeyEq>;

}  // namespace brivane
