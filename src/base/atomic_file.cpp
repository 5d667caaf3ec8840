#include "base/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

fs::path temporary_sibling(const fs::path& target) {
  std::string name = target.filename().string();
  auto dot = name.rfind('.');
  std::string tmp_name;
  if (name == ".." || dot == std::string::npos || dot == 0)
    tmp_name = name + ".tmp";
  else
    tmp_name = name.substr(0, dot) + ".tmp";
  return target.parent_path() / tmp_name;
}

std::optional<AtomicWriteError> write_file_atomically(const fs::path& target, std::string_view bytes) {
  fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return AtomicWriteError{AtomicWriteError::Stage::CreateFolder, ec.message()};
  }
  fs::path tmp = temporary_sibling(target);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return AtomicWriteError{AtomicWriteError::Stage::Write, errno_text(errno)};
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return AtomicWriteError{AtomicWriteError::Stage::Write, errno_text(err)};
  }
  if (::close(fd) != 0) return AtomicWriteError{AtomicWriteError::Stage::Write, errno_text(errno)};
  if (::rename(tmp.c_str(), target.c_str()) != 0)
    return AtomicWriteError{AtomicWriteError::Stage::Rename, errno_text(errno)};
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
