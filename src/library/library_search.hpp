// Search in the fixture library: text normalisation, per-entry keys and the
// ranking of hits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

struct LibraryEntry;
struct LibraryIndex;

// Lower-cases (full Unicode mapping, one character at a time), folds the
// Latin-1 accents, turns everything that is neither a letter nor a digit into
// a space and collapses the spaces: "Projecteur LED-Par 64 (RGBW)" gives
// "projecteur led par 64 rgbw", "Straße" gives "strase".
std::string normalize_search_text(std::string_view text);

// The words added to the searchable text of every entry of a fixture kind
// (byte-exact kind); empty for any other kind.
std::string_view kind_keywords(std::string_view kind);

// Fills search_text, model_key and maker_key of an entry from its texts and
// the item's extra words.
void build_search_keys(LibraryEntry& entry, std::string_view extra);

struct LibrarySearchHit {
  const LibraryEntry* entry;
  std::int64_t score;
};

inline constexpr std::uint64_t kDefaultSearchLimit = 200;
inline constexpr std::uint64_t kMaxSearchLimit = 2000;

// The hits of a query, best first, at most the effective limit (nothing gives
// 200; the limit is clamped to 1..2000). The kind "multi" in `kinds` asks for
// multi-part fixtures; the other kinds filter by the entry's kind.
std::vector<LibrarySearchHit> search_library(const LibraryIndex& index, std::string_view query,
                                             const std::optional<std::vector<std::string>>& kinds,
                                             std::optional<std::uint64_t> limit);

// The hits as the page's JSON array text: {"id","maker","model","kind","modes","parts"}.
std::string library_hits_json(const std::vector<LibrarySearchHit>& hits);

}  // namespace brivane
