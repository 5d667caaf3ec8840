/*
 * Builds asset tables in memory and reads them back through AssetStore, checking that a path finds
 * its own bytes and that near misses and damaged streams find nothing. Paths go through the
 * perfect hash first, the compressed files are then laid out in the order it gives, and a lookup
 * has to arrive at the same place before it compares the path and decompresses. The BuiltTable has
 * to outlive the stores made from it. The last test reads the table embedded in the program
 * instead.
 */
#include <gtest/gtest.h>

#include <random>

#include "context/assets.hpp"

using namespace brivane::context;

namespace {

// A table built the way the generator builds it, over the given files.
struct BuiltTable {
  std::vector<std::string> paths, stored;
  std::vector<AssetEntry> entries;
  PerfectHash ph;
  AssetTable table() const { return {entries, ph.displacements, ph.key, {}}; }
};

BuiltTable build(const std::vector<std::pair<std::string, std::string>>& files) {
  BuiltTable t;
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.first);
  // The result is dereferenced unchecked, so `files` must be a list for which a hash can be built.
  t.ph = *build_perfect_hash(paths, 7);
  // order[i] is the input index of the file stored at entry i: if order[0] is 2, the third file
  // comes first.
  for (std::size_t i = 0; i < files.size(); ++i) {
    t.paths.push_back(files[t.ph.order[i]].first);
    t.stored.push_back(brotli_compress(files[t.ph.order[i]].second, 5));
  }
  // Entries are made in a second loop, once both vectors have stopped growing, so none can be left
  // referring to a string that has moved.
  for (std::size_t i = 0; i < files.size(); ++i) t.entries.push_back({t.paths[i], t.stored[i]});
  return t;
}

// 3 fixed files plus, for each of 7 subsets, 5 weights and 3 tight weights in 2 formats: 3 + 7 *
// 16 = 115.
std::vector<std::pair<std::string, std::string>> page_like_files() {
  std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", "<!doctype html><title>x</title>"},
      {"/assets/index-AbCd1234.css", "body{}"},
      {"/assets/index-EfGh5678.js", std::string(20000, 'j')},
  };
  const char* subsets[] = {"latin", "latin-ext", "cyrillic", "cyrillic-ext", "greek", "greek-ext", "vietnamese"};
  // The running number goes into both name and content, so no two font files are alike and a
  // lookup that lands on a neighbour shows in the bytes.
  int n = 0;
  for (const char* s : subsets) {
    for (int w : {400, 500, 600, 700, 800})
      for (const char* ext : {".woff2", ".woff"}) {
        const std::string tag = std::to_string(n++);
        files.push_back({std::string("/assets/inter-") + s + "-" + std::to_string(w) + "-normal-t" + tag + ext,
                         "font " + tag});
      }
    for (int w : {700, 800, 900})
      for (const char* ext : {".woff2", ".woff"}) {
        const std::string tag = std::to_string(n++);
        files.push_back({std::string("/assets/inter-tight-") + s + "-" + std::to_string(w) + "-normal-t" + tag + ext,
                         "tight " + tag});
      }
  }
  return files;
}

}  // namespace

TEST(SipHash, ReferenceVectorsOfTheTwoFourForm) {
  // The two halves of the key bytes 00 to 0f, read as little-endian words.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  const auto [a, b] = siphash128("", k0, k1, 2, 4);
  EXPECT_EQ(a, 0xe6a825ba047f81a3ULL);
  EXPECT_EQ(b, 0x930255c71472f66dULL);
}

TEST(AssetTableTest, EveryPathOfAPageLikeTableIsFoundAtItsOwnEntry) {
  const auto files = page_like_files();
  ASSERT_EQ(files.size(), 115u);
  const BuiltTable t = build(files);
  // One displacement pair for five paths: 115 / 5 = 23.
  EXPECT_EQ(t.ph.displacements.size(), 23u);
  AssetStore store(t.table());
  for (const auto& [path, bytes] : files) {
    auto got = store.get(path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(*got, bytes) << path;
  }
  const auto listed = store.iter();
  ASSERT_EQ(listed.size(), 115u);
  EXPECT_NE(listed[0].second, *store.get(listed[0].first));  // still compressed
}

TEST(AssetTableTest, NearMissesAreNotFound) {
  const BuiltTable t = build(page_like_files());
  AssetStore store(t.table());
  for (const char* miss : {"index.html", "/Index.html", "/INDEX.HTML", "/index.html/", "/index.htm", "",
                           "/", "/assets/", "//index.html", "/index.html?x"})
    EXPECT_FALSE(store.get(miss)) << miss;
  // A path that lands on the index of "/index.html" is still refused by the comparison.
  auto index_of = [&](const std::string& p) {
    // Repeats the store's lookup by hand: g picks the displacement pair, which then moves the hash
    // to an index among the entries.
    const auto h = asset_hashes(p, t.ph.key);
    const auto& [d1, d2] = t.ph.displacements[h.g % t.ph.displacements.size()];
    return displaced_index(h, d1, d2, t.entries.size());
  };
  const auto target = index_of("/index.html");
  std::string twin;
  // Tries "/x0", "/x1" and so on until one shares the index. With 115 entries, about one path in
  // 115 does, so the search is short.
  for (int i = 0; twin.empty(); ++i)
    if (std::string p = "/x" + std::to_string(i); index_of(p) == target) twin = p;
  EXPECT_FALSE(store.get(twin));
  EXPECT_FALSE(AssetStore(AssetTable{}).get("/index.html"));
}

TEST(AssetTableTest, DamagedStreamsAreNotFound) {
  auto files = page_like_files();
  BuiltTable t = build(files);
  std::size_t js = 0;
  // Entries are in hash order, so the script's place has to be searched for.
  for (std::size_t i = 0; i < t.paths.size(); ++i)
    if (t.paths[i] == "/assets/index-EfGh5678.js") js = i;
  // Truncated.
  t.stored[js].resize(t.stored[js].size() / 2);
  // The entry is made again after each change of the stored bytes, so that it describes the new
  // content and length.
  t.entries[js] = {t.paths[js], t.stored[js]};
  EXPECT_FALSE(AssetStore(t.table()).get("/assets/index-EfGh5678.js"));
  // Trailing bytes after a complete stream.
  t.stored[js] = brotli_compress("abc", 5) + "zz";
  t.entries[js] = {t.paths[js], t.stored[js]};
  EXPECT_FALSE(AssetStore(t.table()).get("/assets/index-EfGh5678.js"));
  // Garbage.
  t.stored[js] = "not brotli at all";
  t.entries[js] = {t.paths[js], t.stored[js]};
  EXPECT_FALSE(AssetStore(t.table()).get("/assets/index-EfGh5678.js"));
  // Damage to one entry leaves the others readable.
  EXPECT_TRUE(AssetStore(t.table()).get("/index.html"));
}

TEST(AssetTableTest, LargeFilesCrossManyWindows) {
  // Random bytes hardly compress, so the stored stream stays about as long as the 300000 bytes of
  // input. The fixed seed gives the same bytes on each run.
  std::mt19937 rng(3);
  std::string noise(300000, '\0');
  for (auto& c : noise) c = static_cast<char>(rng());
  const std::string stored = brotli_compress(noise, 1);
  EXPECT_EQ(brotli_decompress(stored), noise);
  EXPECT_EQ(brotli_decompress(brotli_compress("", 5)), std::string());
}

TEST(AssetTableTest, TypesAnnounced) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-a.css", "text/css; charset=utf-8"},
      {"/assets/index-a.js", "text/javascript; charset=utf-8"},
      {"/assets/inter-latin-400-normal-a.woff2", "font/woff2"},
      {"/assets/inter-latin-400-normal-a.woff", "font/woff"},
      {"/assets.d/noext", "application/octet-stream"},
  };
  // In the last case the only dot is in the folder name, which must not be taken for an extension.
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(AssetTableTest, EmbeddedTableHasThePage) {
  AssetStore store(embedded_asset_table());
  auto index = store.get("/index.html");
  ASSERT_TRUE(index);
  EXPECT_NE(index->find("<script"), std::string::npos);
  std::size_t scripts = 0;
  for (const auto& [path, _] : store.iter()) scripts += path.ends_with(".js");
  const auto hashes = store.csp_hashes("/index.html");
  // The page is expected to have one hash for each .js file in the table.
  EXPECT_EQ(hashes.size(), scripts);
  for (const auto& [kind, text] : hashes) {
    EXPECT_EQ(kind, HashKind::Script);
    // 8 characters of "'sha256-", 44 of base64 for the 32-byte digest, and the closing quote make
    // 53.
    EXPECT_EQ(text.size(), 53u);
    EXPECT_TRUE(text.starts_with("'sha256-"));
  }
}
