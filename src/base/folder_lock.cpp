#include "base/folder_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/atomic_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

FolderLock lock_folder_for_run(const fs::path& folder) {
  FolderLock out;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    out.system_text = ec.message();
    return out;
  }
  const fs::path file = folder / kFolderLockName;
  // No O_TRUNC: a second program must leave the holder's file as it is.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    out.system_text = std::strerror(errno);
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
      out.system_text = std::strerror(err);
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
