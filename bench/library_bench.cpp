// The fixture library with 25,000 fixtures: index load, searches, profile reads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <zlib.h>

#include "library/library.hpp"
#include "library/library_search.hpp"

namespace {

namespace fs = std::filesystem;

std::string deflate_raw(const std::string& plain) {
  z_stream zs{};
  // Negative window bits make zlib write raw DEFLATE with no header or checksum, which is what the
  // index announces as "deflate-raw".
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can take the whole
  // input without a loop that grows the buffer.
  std::string out(deflateBound(&zs, plain.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the unused part of the bound, so size() is the exact stored length that the index
  // records.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void write_file(const fs::path& p, const std::string& bytes) {
  // Binary mode keeps the bytes as they are; a translated newline would shift the offsets held in
  // the index.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A generated library: 25,000 fixtures from 400 makers, with accents, kinds,
// modes and extra words, every profile stored as raw DEFLATE.
class Library {
 public:
  static constexpr int kFixtures = 25000;

  Library() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and the final name is
    // read back from it.
    std::string tmpl = (fs::temp_directory_path() / "brivane-libbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    // The draws below use the literal sizes 14 and 24, so a change to either word list must change
    // its modulus too. The last kind is empty on purpose, giving some entries without one.
    static const char* kKinds[] = {"par", "bar", "fog", "beam", "spot", "wash", "laser", "strobe",
                                   "effect", "dimmer", "scanner", "blinder", "other", ""};
    static const char* kWords[] = {"Pro", "Zoom", "LED", "Hybrid", "Mini", "Max", "Quad", "RGBW", "Flood",
                                   "Profile", "Aura", "Sharpy", "Pointe", "Robin", "Mégapix", "Éclair",
                                   "Fresnel", "Cyclo", "Batten", "Matrix", "Scène", "Strip", "Tri", "IP65"};
    // A fixed seed keeps the generated models and kinds the same from run to run, so timings can
    // be compared.
    std::mt19937 rng(12345);
    std::string items, dat;
    for (int i = 0; i < kFixtures; ++i) {
      // 400 and 7 share no factor, so one maker number occurs with both endings: entry 0 is
      // "Maker0 Lumière", entry 400 is "Maker0 Lights".
      std::string maker = "Maker" + std::to_string(i % 400) + (i % 7 == 0 ? " Lumière" : " Lights");
      std::string model = std::string(kWords[rng() % 24]) + " " + std::to_string(rng() % 2000) + " " +
                          kWords[rng() % 24];
      std::string kind = kKinds[rng() % 14];
      // The running number makes the id unique. Entry 24999 gives 24999 % 400 = 199, hence
      // "maker199/24999", the id BM_Profile asks for; changing kFixtures or the maker count breaks
      // that match.
      std::string id = "maker" + std::to_string(i % 400) + "/" + std::to_string(i);
      std::string profile = "{\"id\":\"" + id + "\",\"name\":\"" + model +
                            "\",\"modes\":[{\"name\":\"16ch\",\"channels\":[\"dimmer\",\"red\",\"green\","
                            "\"blue\",\"white\",\"pan\",\"tilt\",\"strobe\"]}]}";
      std::string stored = deflate_raw(profile);
      if (i) items += ",\n";
      // The offset is the length of dat before this profile is appended, so the append must come
      // after the row is built. If the first profile took 120 bytes, the second row would hold
      // offset 120. Each tenth row ends with an extra 1.
      items += "[\"" + id + "\",\"" + maker + "\",\"" + model + "\",\"" + kind + "\",\"8ch, 16ch\"," +
               std::to_string(dat.size()) + "," + std::to_string(stored.size()) + ",\"" +
               kWords[rng() % 24] + " " + kWords[rng() % 24] + "\"" + (i % 10 == 0 ? ",1]" : "]");
      dat += stored;
    }
    write_file(dir_ / "index.json", "{\"built\":\"bench\",\"compression\":\"deflate-raw\",\"items\":[\n" +
                                        items + "]}");
    write_file(dir_ / "profiles.dat", dat);
    lib_.state.dir = dir_;
  }
  ~Library() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  brivane::SharedLibraryState& lib() { return lib_; }

 private:
  fs::path dir_;
  brivane::SharedLibraryState lib_;
};

// Generated once, on first use, and shared by the benchmarks below; the folder is deleted when the
// static is destroyed at exit.
Library& library() {
  static Library lib;
  return lib;
}

void BM_IndexLoad(benchmark::State& state) {
  auto& lib = library().lib();
  std::string error;
  for (auto _ : state) {
    lib.state.index.reset();  // force a full read, parse and key build
    const brivane::LibraryIndex* index = brivane::load_library(lib.state, error);
    if (!index) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_IndexLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Search(benchmark::State& state, const char* query) {
  auto& lib = library().lib();
  for (auto _ : state) {
    brivane::Outcome r = brivane::library_search(lib, query, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(r.body);
  }
}
// No generated text contains "lyre", while "maker12" alone occurs in many entries.
BENCHMARK_CAPTURE(BM_Search, two_words, "maker12 lyre")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Search, two_words_many_hits, "led pro")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
// "Lumière" comes only from maker names, "Éclair" only from models and extra words, so the two
// words are found in different fields.
BENCHMARK_CAPTURE(BM_Search, accented, "Lumière Éclair")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Search, empty_query, "")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_SearchKinds(benchmark::State& state) {
  auto& lib = library().lib();
  // "spot" is among the generated kinds, "multi" is not.
  const std::optional<std::vector<std::string>> kinds = std::vector<std::string>{"spot", "multi"};
  for (auto _ : state) {
    brivane::Outcome r = brivane::library_search(lib, "zoom", kinds, 2000);
    benchmark::DoNotOptimize(r.body);
  }
}
BENCHMARK(BM_SearchKinds)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_Profile(benchmark::State& state) {
  auto& lib = library().lib();
  for (auto _ : state) {
    brivane::Outcome r = brivane::library_profile(lib, "maker199/24999");  // the last entry
    if (!r.ok) state.SkipWithError(r.body.c_str());
    benchmark::DoNotOptimize(r.body);
  }
}
BENCHMARK(BM_Profile)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_StatusCached(benchmark::State& state) {
  auto& lib = library().lib();
  for (auto _ : state) benchmark::DoNotOptimize(brivane::library_status(lib).body);
}
BENCHMARK(BM_StatusCached)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
