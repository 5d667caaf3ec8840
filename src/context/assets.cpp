/*
 * Stores compressed files in a table and finds each by path with one probe. At build time,
 * build_perfect_hash searches for a key and displacement pairs that give every path its own index.
 * At run time, AssetStore::get repeats the same hashing with that key, picks a pair, computes the
 * index, compares the path and decompresses the entry. Both sides must therefore share
 * asset_hashes and displaced_index unchanged, and the entries must be stored in the order the
 * search returned.
 */
#include "context/assets.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace brivane::context {
namespace {

// The shift count must stay between 1 and 63, because shifting a 64-bit value by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The four SipHash words. Additions wrap modulo 2^64 by design, and the order of the steps in
// round() is part of the hash: changing it would make existing tables unreadable.
struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }
};

// Reads n bytes, at most 8, lowest byte first, so the result depends on neither the machine's byte
// order nor alignment. With n = 0 it reads nothing and returns 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

// Advances the caller's state and returns a mixed value, so one seed always yields the same series
// of keys.
std::uint64_t splitmix(std::uint64_t& s) {
  std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> siphash128(std::string_view bytes, std::uint64_t k0, std::uint64_t k1,
                                                   int c_rounds, int d_rounds) {
  SipState s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
             0x7465646279746573ULL ^ k1};
  // This mark and the two later ones, 0xee and 0xdd, belong to the 128-bit form of SipHash; the
  // 64-bit form uses another finalisation.
  s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le(p + i, 8);
    s.v3 ^= m;
    s.rounds(c_rounds);
    s.v0 ^= m;
  }
  // The last word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes below
  // it. For 10 bytes, whole is 8, and the word is 10 << 56 combined with the last two bytes.
  const std::uint64_t b = (std::uint64_t{n & 0xff} << 56) | load_le(p + whole, n % 8);
  s.v3 ^= b;
  s.rounds(c_rounds);
  s.v0 ^= b;
  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  const std::uint64_t first = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  const std::uint64_t second = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {first, second};
}

// Cuts three 32-bit values from the 128-bit result: g selects the bucket, f1 and f2 go into the
// index. The upper half of the second word is not used.
AssetHashes asset_hashes(std::string_view path, std::uint64_t key) {
  const auto [lo, hi] = siphash128(path, 0, key);
  return {static_cast<std::uint32_t>(lo >> 32), static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi)};
}

// Copies every view into owned strings and keeps the table order, on which the displacement pairs
// depend.
AssetStore::AssetStore(const AssetTable& table) : key_(table.key) {
  entries_.reserve(table.entries.size());
  for (const auto& e : table.entries) entries_.emplace_back(std::string(e.path), std::string(e.stored));
  displacements_.assign(table.displacements.begin(), table.displacements.end());
  for (const auto& h : table.global_hashes) global_hashes_.emplace_back(h.kind, std::string(h.text));
}

std::optional<std::string> AssetStore::get(std::string_view path) const {
  // Both sizes serve as divisors below, so an empty table has to return first.
  if (displacements_.empty() || entries_.empty()) return std::nullopt;
  const AssetHashes h = asset_hashes(path, key_);
  const auto& [d1, d2] = displacements_[h.g % displacements_.size()];
  const auto& entry = entries_[displaced_index(h, d1, d2, entries_.size())];
  // A path that was never stored still hashes to some entry; this comparison is what rejects it.
  if (entry.first != path) return std::nullopt;
  return brotli_decompress(entry.second);
}

std::vector<std::pair<std::string, std::string>> AssetStore::iter() const { return entries_; }

std::vector<std::pair<HashKind, std::string>> AssetStore::csp_hashes(std::string_view) const {
  return global_hashes_;  // the per-page map is empty
}

std::optional<std::string> brotli_decompress(std::string_view stored) {
  constexpr std::size_t kWindow = 4096;
  BrotliDecoderState* dec = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!dec) return std::nullopt;
  std::string out;
  out.reserve(stored.size());
  unsigned char buffer[kWindow];
  const auto* next = reinterpret_cast<const uint8_t*>(stored.data());
  std::size_t left = stored.size();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    std::size_t chunk = std::min(left, kWindow);
    std::size_t avail_in = chunk;
    const uint8_t* in = next;
    // One input chunk can expand to far more than the 4096-byte buffer, so the decoder is called
    // again until it stops asking for room.
    do {
      std::size_t avail_out = kWindow;
      uint8_t* o = buffer;
      r = BrotliDecoderDecompressStream(dec, &avail_in, &in, &avail_out, &o, nullptr);
      out.append(reinterpret_cast<char*>(buffer), kWindow - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    const std::size_t used = chunk - avail_in;
    next += used;
    left -= used;
    // Running out of input while the decoder still wants more ends the loop with a result other
    // than success, which is how a truncated or empty stream is recognised.
    if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || left == 0) break;
  }
  BrotliDecoderDestroyInstance(dec);
  // Bytes left after the end of the stream also count as damage.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || left != 0) return std::nullopt;
  return out;
}

std::string brotli_compress(std::string_view bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  // The bound is 0 when it does not fit in size_t. After the call, size holds the number of bytes
  // written, and an empty string means that compression failed.
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return {};
  out.resize(size);
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},   {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},            {".map", "application/json"},
      {".woff2", "font/woff2"},                 {".woff", "font/woff"},
      {".ttf", "font/ttf"},                     {".svg", "image/svg+xml"},
      {".png", "image/png"},                    {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},                 {".webp", "image/webp"},
      {".wasm", "application/wasm"},            {".txt", "text/plain; charset=utf-8"},
  };
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The dot must come after the last slash, so "dir.js/readme" has no extension. Matching is
  // case-sensitive: ".PNG" gets the fallback type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto ext = path.substr(dot);
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

// Tries up to 64 keys and returns nothing if none works. Two equal paths always hash alike and can
// never be separated, so duplicates end in that failure.
std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& paths, std::uint64_t seed) {
  const std::size_t n = paths.size();
  if (n == 0) return PerfectHash{};
  // Rounds up: 11 paths give 3 buckets. get() takes g modulo this same number, through the size of
  // the displacement list.
  const std::size_t bucket_count = (n + 4) / 5;
  std::uint64_t state = seed;
  for (int attempt = 0; attempt < 64; ++attempt) {
    PerfectHash ph;
    ph.key = splitmix(state);
    std::vector<AssetHashes> hashes;
    hashes.reserve(n);
    for (const auto& p : paths) hashes.push_back(asset_hashes(p, ph.key));
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
    std::vector<std::size_t> bucket_order(bucket_count);
    std::iota(bucket_order.begin(), bucket_order.end(), 0);
    // Large buckets go first, while most slots are free; single paths fit into what remains. The
    // stable sort keeps the result the same for the same paths and seed.
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });
    ph.displacements.assign(bucket_count, {0, 0});
    std::vector<std::optional<std::size_t>> slots(n);
    // Each attempted pair gets a new generation number, so marks from earlier attempts expire
    // without clearing the vector. A mark equal to the current one means that two members of this
    // bucket collide.
    std::vector<std::uint64_t> try_mark(n, 0);
    std::uint64_t generation = 0;
    bool ok = true;
    for (std::size_t b : bucket_order) {
      const auto& members = buckets[b];
      if (members.empty()) continue;
      bool placed = false;
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          ++generation;
          bool fits = true;
          for (std::size_t m : members) {
            const auto idx = displaced_index(hashes[m], d1, d2, n);
            if (slots[idx] || try_mark[idx] == generation) {
              fits = false;
              break;
            }
            try_mark[idx] = generation;
          }
          if (!fits) continue;
          ph.displacements[b] = {d1, d2};
          // Slots are taken only once all members fit, so a rejected pair leaves nothing to undo.
          for (std::size_t m : members) slots[displaced_index(hashes[m], d1, d2, n)] = m;
          placed = true;
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    ph.order.resize(n);
    // n paths now occupy n different slots, so each slot holds a value.
    for (std::size_t i = 0; i < n; ++i) ph.order[i] = *slots[i];
    return ph;
  }
  return std::nullopt;
}

}  // namespace brivane::context
