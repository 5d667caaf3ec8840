// Parsing and writing a show-sized document.
#include <benchmark/benchmark.h>

#include "json/json.hpp"

namespace {

std::string make_show(int fixtures) {
  std::string s = "{\"version\":1,\"fixtures\":[";
  for (int i = 0; i < fixtures; ++i) {
    // The comma goes before each record but the first, so zero fixtures still give a valid empty
    // array.
    if (i) s += ",";
    // Addresses step by 16 within universe 1: index 0 gives 1, index 2 gives 33.
    s += "{\"id\":" + std::to_string(i + 1) +
         ",\"name\":\"Lyre " + std::to_string(i) + "\",\"universe\":1,\"address\":" +
         std::to_string(i * 16 + 1) + ",\"pos\":[1.5,2.25,3.0]}";
  }
  return s + "]}";
}

void BM_ParseShow(benchmark::State& state) {
  std::string text = make_show(static_cast<int>(state.range(0)));
  // The parsed result is a temporary, so freeing it is timed along with building it.
  for (auto _ : state) benchmark::DoNotOptimize(brivane::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseShow)->Arg(1000);

void BM_WriteShow(benchmark::State& state) {
  // Parsed before the loop, so only the writing is timed.
  auto v = *brivane::json::parse(make_show(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(brivane::json::dump_pretty(v));
}
BENCHMARK(BM_WriteShow)->Arg(1000);

}  // namespace
