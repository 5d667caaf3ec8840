// Listing backups: the streamed count against building each document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/backups.hpp"
#include "storage/json_file.hpp"

namespace {

using brivane::json::Json;

// A show of the size a large rig gives: many fixtures with channels, scenes
// with values, executors with cues.
Json large_show() {
  Json show = Json::object();
  show["version"] = 1;
  Json fixtures = Json::array();
  for (int i = 0; i < 2000; ++i) {
    Json ch = Json::array();
    for (int c = 0; c < 16; ++c) ch.push_back({{"attr", "attr" + std::to_string(c)}, {"default", 0}, {"fine", false}});
    // Each fixture takes 16 addresses, so 32 of them fill the 512 of a universe and the next one
    // starts another: i = 31 gives universe 1, address 497, and i = 32 gives universe 2, address
    // 1.
    fixtures.push_back({{"id", i + 1}, {"universe", 1 + i / 32}, {"address", 1 + (i % 32) * 16}, {"channels", ch},
                        {"x", 0.5 * i}, {"y", 1.25}});
  }
  show["fixtures"] = fixtures;
  Json scenes = Json::array();
  for (int s = 0; s < 100; ++s) {
    Json values = Json::array();
    for (int v = 0; v < 200; ++v) values.push_back({{"fixture", v + 1}, {"attr", "dimmer"}, {"value", 65535}});
    scenes.push_back({{"name", "Scène " + std::to_string(s)}, {"values", values}});
  }
  show["scenes"] = scenes;
  Json executors = Json::array();
  for (int e = 0; e < 10; ++e) executors.push_back({{"id", e + 1}, {"cues", Json::array({{{"fade", 1.5}}})}});
  show["executors"] = executors;
  return show;
}

// The static is filled on the first call and kept, so both summary benchmarks read the same text;
// each calls this before its timed loop, which keeps the building out of the measure.
const std::string& large_text() {
  static const std::string text = brivane::json::dump_pretty(large_show());
  return text;
}

void BM_SummaryStreamed(benchmark::State& state) {
  const std::string& text = large_text();
  for (auto _ : state) benchmark::DoNotOptimize(brivane::summarize_show_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SummaryStreamed)->Unit(benchmark::kMillisecond);

void BM_SummaryFromDocument(benchmark::State& state) {
  const std::string& text = large_text();
  for (auto _ : state) {
    // Parsed inside the loop, so each pass pays for building and freeing the whole tree, the cost
    // that the streamed count is compared with.
    auto doc = brivane::json::parse(text);
    bool ok = doc && brivane::is_show_document(*doc);
    benchmark::DoNotOptimize(ok ? brivane::show_summary(*doc) : brivane::ShowSummary{});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SummaryFromDocument)->Unit(benchmark::kMillisecond);

// The whole listing of a full autosaves folder (30 large backups).
void BM_ListThirtyLargeBackups(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string templ = (fs::temp_directory_path() / "brivane-storage-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own mutable
  // buffer, and templ then holds the real path.
  if (!::mkdtemp(templ.data())) {
    // SkipWithError does not leave the function, so the return is needed.
    state.SkipWithError("mkdtemp");
    return;
  }
  fs::path dir = templ;
  // Written before the timed loop, so the listing alone is measured.
  for (int i = 0; i < 30; ++i) brivane::write_json_file(dir / "autosaves" / ("auto-" + std::to_string(i) + ".json"), large_show());
  for (auto _ : state) benchmark::DoNotOptimize(brivane::list_backup_files(dir));
  fs::remove_all(dir);
}
BENCHMARK(BM_ListThirtyLargeBackups)->Unit(benchmark::kMillisecond);

}  // namespace
