/*
 * Writes a file by filling a randomly named sibling and renaming it over the target, and clears
 * away siblings that interrupted writes left. temporary_name_for sets the shape of the name; the
 * is_temporary_sibling tests and the cleanup recognise files by that shape alone, so they must
 * change together. write_file_atomically depends on its order: write, fsync, close, rename, then
 * fsync of the folder. Cleanup cannot tell a leftover from a write in progress, so it must not run
 * beside one on the same targets.
 */
#include "base/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json/json.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked; dropping the n it took makes the next round resume at
    // the first unwritten byte.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// Letters and digits only: safe in every file system and in messages.
constexpr std::string_view kNameAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// is_temporary_sibling_name looks for exactly this length, so after a change here cleanup no
// longer recognises files named with the former length.
constexpr std::size_t kSuffixLength = 10;

std::string random_suffix() {
  unsigned char bytes[kSuffixLength];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // No entropy source: still unique enough with the clock, and O_EXCL keeps it safe.
    std::uint64_t t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      (static_cast<std::uint64_t>(::getpid()) << 40);
    // The clock and process number give eight bytes for up to ten places, so i % 8 starts over
    // after the eighth and keeps the shift below 64.
    for (std::size_t i = got; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(t >> (8 * (i % 8)));
  }
  std::string out;
  for (unsigned char b : bytes) out.push_back(kNameAlphabet[b % kNameAlphabet.size()]);
  return out;
}

}  // namespace

std::string temporary_name_for(std::string_view target_name, std::string_view suffix) {
  // "." + name + "." + suffix + ".tmp" must stay within the file system's
  // 255-byte limit, or a long but valid target could never be written.
  constexpr std::size_t kMaxName = 255;
  // With a ten-character suffix this is 16, so up to 239 bytes of the target's name are kept; a
  // suffix that fills the limit alone keeps none.
  const std::size_t fixed = 1 + 1 + suffix.size() + 4;
  std::string_view kept = target_name.substr(0, kMaxName > fixed ? std::min(target_name.size(), kMaxName - fixed) : 0);
  std::string name = ".";
  name += kept;
  name += '.';
  name += suffix;
  name += ".tmp";
  return name;
}

bool is_temporary_sibling_name(std::string_view name) {
  // The shortest match is 17 bytes, as in ".a." + ten characters + ".tmp"; the length test comes
  // first so that the subtractions after it cannot wrap.
  constexpr std::string_view kEnd = ".tmp";
  // "." + at least one character + "." + suffix + ".tmp"
  if (name.size() < 1 + 1 + 1 + kSuffixLength + kEnd.size() || name.size() > 255) return false;
  if (name.front() != '.' || !name.ends_with(kEnd)) return false;
  const std::string_view suffix = name.substr(name.size() - kEnd.size() - kSuffixLength, kSuffixLength);
  if (suffix.find_first_not_of(kNameAlphabet) != std::string_view::npos) return false;
  return name[name.size() - kEnd.size() - kSuffixLength - 1] == '.';
}

bool is_temporary_sibling_of(std::string_view name, std::string_view target_name) {
  if (target_name.empty() || !is_temporary_sibling_name(name)) return false;
  // The name is rebuilt from the target and compared whole, so a target name cut at 239 bytes
  // still matches its own siblings.
  const std::string_view suffix = name.substr(name.size() - 4 - kSuffixLength, kSuffixLength);
  return name == temporary_name_for(target_name, suffix);
}

namespace {

template <class Match>
void remove_temporaries_in(const fs::path& folder, const Match& match) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!match(it->path().filename().native())) continue;
    // Never through a link, never a folder: only the file a write left.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

}  // namespace

void remove_leftover_temporaries(const fs::path& folder) {
  remove_temporaries_in(folder, [](const std::string& name) { return is_temporary_sibling_name(name); });
}

void remove_leftover_temporaries_of(const std::vector<fs::path>& targets) {
  std::vector<std::pair<fs::path, std::vector<std::string>>> folders;
  for (const fs::path& t : targets) {
    std::string name = t.filename().native();
    if (name.empty() || !t.is_absolute()) continue;
    fs::path folder = t.parent_path();
    // Targets are grouped so that a folder is listed once: /d/a and /d/b share one entry holding
    // the names a and b.
    auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
    if (it == folders.end()) it = folders.insert(folders.end(), {std::move(folder), {}});
    it->second.push_back(std::move(name));
  }
  for (const auto& folder : folders) {
    const std::vector<std::string>& names = folder.second;
    remove_temporaries_in(folder.first, [&](const std::string& name) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& t) { return is_temporary_sibling_of(name, t); });
    });
  }
}

int create_temporary_sibling(const fs::path& target, fs::path& created) {
  const fs::path folder = target.parent_path();
  const std::string target_name = target.filename().native();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / temporary_name_for(target_name, random_suffix());
    // O_EXCL: never an existing file, and never through a symbolic link.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      created = std::move(candidate);
      return fd;
    }
    // Only a taken name is worth another draw; a missing folder or a refused permission would fail
    // the same way with a new suffix.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::optional<AtomicWriteError> write_file_atomically(const fs::path& target, std::string_view bytes) {
  fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return AtomicWriteError{AtomicWriteError::Stage::CreateFolder, ec.message()};
  }
  fs::path tmp;
  int fd = create_temporary_sibling(target, tmp);
  if (fd < 0) return AtomicWriteError{AtomicWriteError::Stage::Write, errno_text(errno)};
  // From here on the temporary file is ours alone: remove it on any failure.
  auto abandon = [&](AtomicWriteError::Stage stage, int err) {
    ::unlink(tmp.c_str());
    return AtomicWriteError{stage, errno_text(err)};
  };
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // empty or partial file.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    // close and unlink may overwrite errno, so the cause is saved first.
    int err = errno;
    ::close(fd);
    return abandon(AtomicWriteError::Stage::Write, err);
  }
  // close can report a late write error, and the descriptor is gone even then, so only the file is
  // left to remove.
  if (::close(fd) != 0) return abandon(AtomicWriteError::Stage::Write, errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon(AtomicWriteError::Stage::Rename, errno);
  // Make the rename itself durable; a failure here no longer endangers the target.
  int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> read_regular_file(const fs::path& path, std::string* error) {
  auto fail = [&](int err) -> std::optional<std::string> {
    if (error) *error = errno_text(err);
    return std::nullopt;
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer before we can refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  // fstat asks about the file already opened, so the type checked is that of the file read, even
  // if the path changes meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  std::string out;
  // The size is only a hint for the buffer: the loop reads to the end, so a file that grows or
  // reports 0 is still read whole.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string path_text(const fs::path& p) { return json::to_valid_utf8(p.native()); }

}  // namespace brivane
