// The page's files, compiled into the program: each one Brotli-compressed,
// found by its exact URL path through a perfect hash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::context {

// SipHash with c compression and d finalisation rounds and a 128-bit result
// (first and second 64-bit halves). The table uses c = 1, d = 3.
std::pair<std::uint64_t, std::uint64_t> siphash128(std::string_view bytes, std::uint64_t k0, std::uint64_t k1,
                                                   int c_rounds = 1, int d_rounds = 3);

struct AssetHashes {
  std::uint32_t g, f1, f2;
};
AssetHashes asset_hashes(std::string_view path, std::uint64_t key);
// Index of the one candidate entry for hashes under displacement pair (d1, d2).
inline std::uint32_t displaced_index(const AssetHashes& h, std::uint32_t d1, std::uint32_t d2, std::size_t count) {
  const std::uint32_t mixed = d2 + h.f1 * d1 + h.f2;  // modulo 2^32
  return static_cast<std::uint32_t>(mixed % count);
}

enum class HashKind : std::uint8_t { Script, Style };
struct HashEntry {
  HashKind kind;
  std::string_view text;  // 'sha256-...'
};

struct AssetEntry {
  std::string_view path;
  std::string_view stored;  // one Brotli stream
};

// The table as compiled in (views into read-only data).
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::uint64_t key = 0;
  std::span<const HashEntry> global_hashes;
};

// The owned form the context keeps, and the host's four operations on it.
class AssetStore {
 public:
  explicit AssetStore(const AssetTable& table);
  AssetStore() = default;

  void start() const {}
  // The file's bytes, or nothing when the path is not stored exactly so or its stream is damaged.
  std::optional<std::string> get(std::string_view path) const;
  // Every (path, stored bytes) in table order, still compressed.
  std::vector<std::pair<std::string, std::string>> iter() const;
  // The hash entries of a page: per-page (none) then global.
  std::vector<std::pair<HashKind, std::string>> csp_hashes(std::string_view page_path) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements_;
  std::uint64_t key_ = 0;
  std::vector<std::pair<HashKind, std::string>> global_hashes_;
};

// Decompresses one whole Brotli stream; nothing when damaged or truncated.
std::optional<std::string> brotli_decompress(std::string_view stored);

// The type announced for a served path, from its extension.
std::string_view mime_type_for(std::string_view path);

// The generator's side: chooses a key and the displacement pairs (one pair
// per five entries, rounded up) so that every path gets its own index.
struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::vector<std::size_t> order;  // order[i] = source index of the path stored at index i
};
std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& paths, std::uint64_t seed);

// Compresses a file for the table.
std::string brotli_compress(std::string_view bytes, int quality);

// The table compiled into this program (generated at build time).
const AssetTable& embedded_asset_table();

}  // namespace brivane::context
