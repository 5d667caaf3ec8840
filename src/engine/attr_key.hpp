// The key of every per-attribute map of the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// A per-attribute map in two arrays, for the patch's tables: built whole at
// each set_show and only looked up until the next one, so one allocation per
// array instead of a node per entry to take and later give back. Entries
// stay in insertion order and are never erased one by one; an insert may
// move them (no iterator survives it).
template <class V>
class AttrTable {
 public:
  using value_type = std::pair<AttrKey, V>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (n * 2 > index_.size()) rehash(n * 2);
  }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  iterator begin() noexcept { return entries_.data(); }
  iterator end() noexcept { return entries_.data() + entries_.size(); }
  const_iterator begin() const noexcept { return entries_.data(); }
  const_iterator end() const noexcept { return entries_.data() + entries_.size(); }
  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }
  void swap(AttrTable& other) noexcept {
    entries_.swap(other.entries_);
    index_.swap(other.index_);
  }

  template <class K>
  iterator find(const K& key) {
    const std::int32_t at = lookup(key.fixture, key.attr);
    return at < 0 ? end() : begin() + at;
  }
  template <class K>
  const_iterator find(const K& key) const {
    const std::int32_t at = lookup(key.fixture, key.attr);
    return at < 0 ? end() : begin() + at;
  }
  template <class K>
  std::size_t count(const K& key) const {
    return lookup(key.fixture, key.attr) < 0 ? 0 : 1;
  }
  const V& at(const AttrKey& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("AttrTable::at");
    return it->second;
  }
  std::pair<iterator, bool> try_emplace(const AttrKey& key, V value) {
    if ((entries_.size() + 1) * 2 > index_.size()) rehash(std::max<std::size_t>(16, index_.size() * 2));
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = AttrKeyHash::mix(key.fixture, key.attr) & mask;; i = (i + 1) & mask) {
      const std::int32_t e = index_[i];
      if (e < 0) {
        index_[i] = static_cast<std::int32_t>(entries_.size());
        entries_.emplace_back(key, std::move(value));
        return {end() - 1, true};
      }
      if (entries_[e].first.fixture == key.fixture && entries_[e].first.attr == key.attr) return {begin() + e, false};
    }
  }
  V& operator[](const AttrKey& key) { return try_emplace(key, V{}).first->second; }

 private:
  std::int32_t lookup(std::uint32_t fixture, std::string_view attr) const {
    if (index_.empty()) return -1;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = AttrKeyHash::mix(fixture, attr) & mask;; i = (i + 1) & mask) {
      const std::int32_t e = index_[i];
      if (e < 0) return -1;
      if (entries_[e].first.fixture == fixture && entries_[e].first.attr == attr) return e;
    }
  }
  void rehash(std::size_t at_least) {
    std::size_t cap = 16;
    while (cap < at_least) cap <<= 1;
    index_.assign(cap, -1);
    const std::size_t mask = cap - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = AttrKeyHash::mix(entries_[e].first.fixture, entries_[e].first.attr) & mask;
      while (index_[i] >= 0) i = (i + 1) & mask;
      index_[i] = static_cast<std::int32_t>(e);
    }
  }

  std::vector<value_type> entries_;
  std::vector<std::int32_t> index_;  // a power of two long, at most half full; -1: empty
};

}  // namespace brivane
