#include "base/folder_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

// What stands where the lock file should be, said so the user can mend it.
std::string open_failure(const fs::path& file, int err) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "c'est un lien symbolique";
    if (S_ISDIR(st.st_mode)) return "c'est un dossier";
    if (!S_ISREG(st.st_mode)) return "ce n'est pas un fichier ordinaire";
  }
  if (err == EACCES || err == EPERM || err == EROFS) return "il ne peut pas être modifié (" + std::string(std::strerror(err)) + ")";
  return std::strerror(err);
}

}  // namespace

FolderLock lock_folder_for_run(const fs::path& folder) {
  FolderLock out;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    out.state = FolderLock::State::NoFolder;
    out.file = folder;
    out.why = ec.message();
    return out;
  }
  out.file = folder / kFolderLockName;
  // No O_TRUNC: a second program must leave the holder's file as it is.
  // O_NOFOLLOW: a link is refused, never followed to someone else's file;
  // O_NONBLOCK: a pipe in its place never holds the start.
  const int fd = ::open(out.file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    out.why = open_failure(out.file, errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.why = "ce n'est pas un fichier ordinaire";
    ::close(fd);
    return out;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      out.state = FolderLock::State::InUse;
      char buf[32] = {};
      const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) out.holder.push_back(buf[i]);
    } else {
      out.why = std::strerror(err);
    }
    ::close(fd);
    return out;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)write_all(fd, pid);
  // The descriptor stays open, and the lock held, until the process ends.
  out.state = FolderLock::State::Held;
  return out;
}

}  // namespace brivane
