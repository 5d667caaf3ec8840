// The fixture library: a read-only folder with index.json (the fixtures and
// where their profiles lie) and profiles.dat (the profiles back to back,
// optionally raw DEFLATE). The index is loaded on first use and reloaded when
// the last-write time of index.json changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "base/outcome.hpp"

namespace brivane {

struct LibraryEntry {
  std::string id;
  std::string maker;
  std::string model;
  std::string kind;
  std::string modes;
  // Built once per load for the search (the item's extra words live only here).
  std::string search_text;
  std::string model_key;
  std::string maker_key;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool parts = false;
};

struct LibraryIndex {
  std::vector<LibraryEntry> entries;
  std::string built;
  json::Json sources;  // null when the index has none
  bool deflate_raw = false;
};

struct LibraryState {
  std::optional<std::filesystem::path> dir;
  // Last-write time of index.json (nanoseconds) when `index` was loaded.
  std::uint64_t index_mtime = 0;
  std::optional<LibraryIndex> index;
};

// The library state as AppState holds it: one mutex, taken alone by every
// library command for its whole run.
struct SharedLibraryState {
  std::mutex mutex;
  LibraryState state;
};

// Largest stored profile, and largest profile once inflated.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{64} << 20;

inline constexpr std::string_view kLibraryNoFolderText = "Dossier de la bibliothèque inconnu.";
inline constexpr std::string_view kLibraryMissingText =
    "Bibliothèque absente : copie le dossier « library » dans le dossier de l'application.";

// The library folder at start-up: BRIVANE_LIBRARY exactly as set (even when
// empty), else `library` in the show-state folder.
std::filesystem::path library_folder(const std::filesystem::path& show_state_folder);

// One item of "items" as an entry, or nothing when the item is skipped.
std::optional<LibraryEntry> next_library_entry(const json::Json& item);

// Builds an index from the parsed root of index.json; nothing when the root
// is not an object with an "items" array.
std::optional<LibraryIndex> build_library_index(json::Json&& root);

// The cached index, reloaded when index.json changed; nothing with `error`
// set to the French text on failure (the cached index is then kept as it
// was). The caller holds the state's mutex.
const LibraryIndex* load_library(LibraryState& state, std::string& error);

// Commands. Each locks the state for its whole run and answers its reply as
// compact JSON text, or the French message.
// {"available","count","built","dir","sources","message"}; never an error.
Outcome library_status(SharedLibraryState& shared);
// The profile of the first entry with this id, as stored (object members in
// key order).
Outcome library_profile(SharedLibraryState& shared, std::string_view id);
// The hits of the query, best first; `limit` nothing means 200.
Outcome library_search(SharedLibraryState& shared, std::string_view query,
                             const std::optional<std::vector<std::string>>& kinds,
                             std::optional<std::uint64_t> limit);

}  // namespace brivane
