// Serving a page file: one hash, one comparison, one Brotli decompression.
#include <benchmark/benchmark.h>

#include "context/assets.hpp"

using namespace brivane::context;

namespace {

// Built on the first call and then shared by the benchmarks here; the reference stays valid until
// the program exits.
const AssetStore& store() {
  static const AssetStore s(embedded_asset_table());
  return s;
}

std::string largest(std::string_view suffix) {
  std::string best;
  std::size_t size = 0;
  // An equal size replaces the earlier pick, so the last of several equal files wins, and even an
  // empty file can be chosen. With no matching suffix the result stays an empty string, which
  // lookup() turns into a skip.
  for (const auto& [path, stored] : store().iter())
    if (path.ends_with(suffix) && stored.size() >= size) {
      best = path;
      size = stored.size();
    }
  return best;
}

void lookup(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("no such file in the embedded page");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto got = store().get(path);
    bytes = got ? got->size() : 0;
    benchmark::DoNotOptimize(got);
  }
  // The same path is fetched on each pass, so the size from the last one stands for them all.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_IndexPage(benchmark::State& state) { lookup(state, "/index.html"); }
void BM_Script(benchmark::State& state) { lookup(state, largest(".js")); }
void BM_Font(benchmark::State& state) { lookup(state, largest(".woff2")); }
void BM_NotFound(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store().get("/assets/absent.js"));
}

}  // namespace

BENCHMARK(BM_IndexPage);
BENCHMARK(BM_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Font)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotFound);
