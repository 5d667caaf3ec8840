// The fixture library as a user copies it in: index.json and profiles.dat
// (profiles back to back, raw DEFLATE when the index says so), read through
// the library commands. Every answer is valid JSON or a French message.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "library/library.hpp"

using namespace brivane;
namespace fs = std::filesystem;

namespace {

// One scratch folder for the run, made on first use and removed at exit by
// the same object, so its removal never reads a path already destroyed.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "brivane-fuzz-library-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& folder() {
  static const ScratchFolder scratch;
  return scratch.path;
}

void write(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void check_reply(const Outcome& r) {
  if (r.ok) {
    FUZZ_CHECK(json::is_valid_utf8(r.body));
    FUZZ_CHECK(json::parse(r.body).has_value());
  } else {
    FUZZ_CHECK(!r.body.empty());
    FUZZ_CHECK(json::is_valid_utf8(r.body));
  }
}

}  // namespace

// Input: the length of index.json (16 bits, low byte first), its text, then
// the bytes of profiles.dat.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t index_length = in.u16();
  write(folder() / "index.json", in.take(index_length));
  write(folder() / "profiles.dat", in.rest());

  SharedLibraryState shared;
  shared.state.dir = folder();
  check_reply(library_status(shared));

  std::set<std::string> ids;
  if (shared.state.index)
    for (const auto& e : shared.state.index->entries) {
      if (ids.size() == 16) break;
      ids.insert(e.id);
    }
  for (const auto& id : ids) {
    auto r = library_profile(shared, id);
    check_reply(r);
    if (r.ok) {
      auto profile = json::parse(r.body);
      FUZZ_CHECK(profile->is_object() && profile->value("id", "") == id);
    }
    check_reply(library_search(shared, id, std::nullopt, 20));
  }
  check_reply(library_search(shared, "lyre wash", std::vector<std::string>{"multi", "moving"}, std::nullopt));
  check_reply(library_profile(shared, "absent"));
  return 0;
}
