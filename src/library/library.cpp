/*
 * Serves device profiles from a folder holding index.json and profiles.dat. load_library turns the
 * index into searchable entries and keeps it in the shared state until the file's modification
 * time changes; status, search and profile requests all go through it. A profile request then
 * finds the entry by id, reads its slice of profiles.dat, inflates it if the index says so, and
 * checks the id inside before replying. Each request holds the shared mutex to its end, because
 * its index pointer leads into state that a reload replaces.
 */
#include "library/library.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include "library/library_search.hpp"
#include "base/atomic_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoItemsText = "Index sans appareils.";
constexpr std::string_view kUnknownPrefix = "Appareil inconnu dans la bibliothèque : ";
constexpr std::string_view kSizeText = "Profil vide ou trop grand.";
constexpr std::string_view kInflateText = "Profil abîmé (décompression).";
constexpr std::string_view kWrongIdText = "Profil abîmé (mauvais appareil).";
// The reading of a profile that stops at the end of profiles.dat.
constexpr std::string_view kEndOfFileText = "fin de fichier inattendue";

std::string text_of(std::string_view a, std::string_view b = {}) {
  std::string s(a);
  s.append(b);
  return s;
}

std::string string_at(const json::Json& item, std::size_t i) {
  if (i < item.size() && item[i].is_string()) return item[i].get<std::string>();
  return {};
}

std::uint64_t count_at(const json::Json& item, std::size_t i) {
  // nlohmann reads a non-negative integer as unsigned, a negative one as
  // signed and anything with a fraction or exponent as a float.
  if (i < item.size() && item[i].is_number_unsigned()) return item[i].get<std::uint64_t>();
  return 0;
}

// Widened before multiplying, so the sum is made in 64 bits: 2 s and 5 ns give 2000000005. The
// nanoseconds can let load_library notice a rewrite within the same second.
std::uint64_t mtime_ns(const struct stat& st) {
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// Inflates a whole raw DEFLATE stream. Fails on corrupt data, on a stream
// that ends before its last block, and on more than `cap` bytes of output.
enum class Inflate { Ok, Broken, TooLarge };

Inflate inflate_raw(std::string_view in, std::uint64_t cap, std::string& out) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return Inflate::Broken;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());  // at most kMaxProfileBytes
  out.clear();
  Inflate result = Inflate::Broken;
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  // Each pass adds at most 64 KiB. With a cap of 100000, the first pass has room for 65536 bytes
  // and, if filled, the second for 34465; filling that too makes 100001, which is too large. Room
  // is never zero, since a pass starts only with the output at or under the cap.
  for (;;) {
    // Room for one byte past the cap, so reaching it tells "too large".
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap + 1 - out.size()));
    std::size_t old = out.size();
    out.resize(old + room);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + old);
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(old + (room - zs.avail_out));
    if (out.size() > cap) {
      result = Inflate::TooLarge;
      break;
    }
    if (rc == Z_STREAM_END) {
      result = Inflate::Ok;
      break;
    }
    // Truncated input cannot loop forever: once a call can make no progress, zlib returns
    // Z_BUF_ERROR instead of Z_OK.
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with all input used: the stream stops before its end.
    break;
  }
  inflateEnd(&zs);
  if (result != Inflate::Ok) out.clear();
  return result;
}

// Reads exactly `length` bytes at `offset` of profiles.dat, or the French text.
bool read_profile_bytes(const fs::path& file, std::uint64_t offset, std::uint64_t length,
                        std::string& bytes, std::string& error) {
  // O_NONBLOCK: a FIFO in place of the file must not hang the command.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = text_of("Profils illisibles : ", std::strerror(errno));
    return false;
  }
  FileCloser closer(fd);
  struct stat st {};
  // Asks about the open descriptor, so the type and size belong to the very file that is read
  // below.
  if (::fstat(fd, &st) != 0) {
    error = text_of("Profils illisibles : ", std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = text_of("Profils illisibles : ", std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    return false;
  }
  // A position the file system cannot address: the system's refusal of the move.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    error = std::strerror(EINVAL);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Comparing with size - offset avoids the overflow that offset + length could have, and the
  // first test keeps that subtraction from wrapping. With size 100 and offset 90, a length of 10
  // passes and 11 is refused. It comes before the buffer is sized, so the real file bounds the
  // allocation.
  if (offset > size || length > size - offset) {
    error = text_of("Profil illisible : ", kEndOfFileText);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = text_of("Profil illisible : ", std::strerror(errno));
      return false;
    }
    if (n == 0) {  // the file shrank under us
      error = text_of("Profil illisible : ", kEndOfFileText);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

fs::path library_folder(const fs::path& show_state_folder) {
  if (const char* env = std::getenv("BRIVANE_LIBRARY")) return fs::path(env);
  return show_state_folder / "library";
}

// Takes one row by position: id, maker, model, kind, modes, offset, length, extra search text,
// parts flag. Only the id is required; the row ["a1","M"] gives maker M, other texts empty, and an
// offset and length of 0, which library_profile later refuses.
std::optional<LibraryEntry> next_library_entry(const json::Json& item) {
  if (!item.is_array() || item.empty()) return std::nullopt;
  if (!item[0].is_string() || item[0].get_ref<const std::string&>().empty()) return std::nullopt;
  LibraryEntry e;
  e.id = item[0].get<std::string>();
  e.maker = string_at(item, 1);
  e.model = string_at(item, 2);
  e.kind = string_at(item, 3);
  e.modes = string_at(item, 4);
  e.offset = count_at(item, 5);
  e.length = count_at(item, 6);
  std::string extra = string_at(item, 7);
  e.parts = item.size() > 8 && item[8].is_number_unsigned() && item[8].get<std::uint64_t>() == 1;
  build_search_keys(e, extra);
  return e;
}

// Only items is required, and a row without a usable id is skipped rather than failing the index.
// The tree is consumed: sources is moved out of it unread, whatever its type.
std::optional<LibraryIndex> build_library_index(json::Json&& root) {
  if (!root.is_object()) return std::nullopt;
  auto items = root.find("items");
  if (items == root.end() || !items->is_array()) return std::nullopt;
  LibraryIndex index;
  index.entries.reserve(items->size());
  for (const json::Json& item : *items)
    if (auto e = next_library_entry(item)) index.entries.push_back(std::move(*e));
  if (auto b = root.find("built"); b != root.end() && b->is_string()) index.built = b->get<std::string>();
  if (auto s = root.find("sources"); s != root.end()) index.sources = std::move(*s);
  // Any other compression word turns inflating off, and library_profile then parses the stored
  // bytes as they are.
  if (auto c = root.find("compression"); c != root.end() && c->is_string())
    index.deflate_raw = c->get_ref<const std::string&>() == "deflate-raw";
  return index;
}

// The pointer returned leads into state.index, so the caller must hold the lock while using it. On
// failure it is null, error is set, and the cached index and its time stay untouched, so the next
// call tries again.
const LibraryIndex* load_library(LibraryState& state, std::string& error) {
  if (!state.dir) {
    error = kLibraryNoFolderText;
    return nullptr;
  }
  const fs::path file = *state.dir / "index.json";
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    error = kLibraryMissingText;
    return nullptr;
  }
  const std::uint64_t mtime = mtime_ns(st);
  // Tests for equality, not for newer, so an older file put back is read as well. The time was
  // taken before the read: a file replaced in between leaves the earlier time stored, and the next
  // call reloads.
  if (state.index && state.index_mtime == mtime) return &*state.index;

  const json::ParseLimits limits;
  if (static_cast<std::uint64_t>(st.st_size) > limits.max_bytes) {
    error = "Index illisible : texte JSON trop long";
    return nullptr;
  }
  std::string read_error;
  std::optional<std::string> text = read_regular_file(file, &read_error);
  if (!text) {
    error = text_of("Index illisible : ", read_error);
    return nullptr;
  }
  std::string parse_error;
  std::optional<json::Json> root = json::parse(*text, &parse_error, limits);
  if (!root) {
    error = text_of("Index illisible : ", parse_error);
    return nullptr;
  }
  text.reset();
  std::optional<LibraryIndex> index = build_library_index(std::move(*root));
  if (!index) {
    error = kNoItemsText;
    return nullptr;
  }
  state.index = std::move(index);
  state.index_mtime = mtime;
  return &*state.index;
}

// A library that cannot be loaded is still a successful answer here, with available false and the
// reason in message.
Outcome library_status(SharedLibraryState& shared) {
  std::lock_guard lock(shared.mutex);
  LibraryState& state = shared.state;
  std::string error;
  const LibraryIndex* index = load_library(state, error);
  json::OrderedJson out = json::OrderedJson::object();
  out["available"] = index != nullptr;
  out["count"] = index ? static_cast<std::uint64_t>(index->entries.size()) : 0u;
  out["built"] = index ? index->built : std::string();
  out["dir"] = state.dir ? path_text(*state.dir) : std::string();
  out["sources"] = index ? json::OrderedJson(index->sources) : json::OrderedJson(nullptr);
  out["message"] = index ? std::string() : error;
  return Outcome::value(json::dump_compact(out));
}

Outcome library_profile(SharedLibraryState& shared, std::string_view id) {
  std::lock_guard lock(shared.mutex);
  LibraryState& state = shared.state;
  if (!state.dir) return Outcome::failure(std::string(kLibraryNoFolderText));
  std::string error;
  const LibraryIndex* index = load_library(state, error);
  if (!index) return Outcome::failure(std::move(error));

  const LibraryEntry* entry = nullptr;
  // The first entry wins if an id occurs twice.
  for (const LibraryEntry& e : index->entries) {
    if (e.id == id) {
      entry = &e;
      break;
    }
  }
  if (!entry) return Outcome::failure(text_of(kUnknownPrefix, id));
  // Checked before the read, which allocates length bytes; the same cap later bounds the inflated
  // size.
  if (entry->length < 1 || entry->length > kMaxProfileBytes)
    return Outcome::failure(std::string(kSizeText));

  std::string bytes;
  if (!read_profile_bytes(*state.dir / "profiles.dat", entry->offset, entry->length, bytes, error))
    return Outcome::failure(std::move(error));
  if (index->deflate_raw) {
    std::string plain;
    switch (inflate_raw(bytes, kMaxProfileBytes, plain)) {
      case Inflate::Ok:
        break;
      case Inflate::TooLarge:
        return Outcome::failure(std::string(kSizeText));
      case Inflate::Broken:
        return Outcome::failure(std::string(kInflateText));
    }
    bytes = std::move(plain);
  }
  std::string parse_error;
  std::optional<json::Json> profile = json::parse(bytes, &parse_error);
  if (!profile) return Outcome::failure(text_of("Profil illisible : ", parse_error));
  // index.json and profiles.dat are separate files, so a slice can be readable and yet belong to
  // another device; the id inside tells. The tests run left to right, so pid is dereferenced only
  // for an object that has the key.
  auto pid = profile->is_object() ? profile->find("id") : profile->end();
  if (!profile->is_object() || pid == profile->end() || !pid->is_string() ||
      pid->get_ref<const std::string&>() != id)
    return Outcome::failure(std::string(kWrongIdText));
  return Outcome::value(json::dump_compact(*profile));
}

Outcome library_search(SharedLibraryState& shared, std::string_view query,
                             const std::optional<std::vector<std::string>>& kinds,
                             std::optional<std::uint64_t> limit) {
  // Held until the reply text is built, since the search works on the cached index in place.
  std::lock_guard lock(shared.mutex);
  std::string error;
  const LibraryIndex* index = load_library(shared.state, error);
  if (!index) return Outcome::failure(std::move(error));
  return Outcome::value(library_hits_json(search_library(*index, query, kinds, limit)));
}

}  // namespace brivane
