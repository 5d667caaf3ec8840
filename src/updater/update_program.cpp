/*
 * Finds the running program's file, swaps it for new bytes and executes the result in the same
 * process. The swap goes through a temporary file that takes the program's name only once it is
 * complete and flushed. Failures come back as French text built from errno, so its value is
 * captured before any cleanup call can change it.
 */
#include "updater/update_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/atomic_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

std::optional<fs::path> running_program(std::string* error) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    if (error) *error = "Impossible de trouver le fichier du programme : " + ec.message();
    return std::nullopt;
  }
  // Linux adds this suffix to the link's text once the running file has been unlinked or renamed
  // over; the path then no longer names this program's file.
  constexpr std::string_view deleted = " (deleted)";
  const std::string& text = exe.native();
  if (text.size() >= deleted.size() && text.compare(text.size() - deleted.size(), deleted.size(), deleted) == 0) {
    if (error) *error = "Le fichier du programme a été remplacé ou supprimé depuis son lancement : relance Brivane DMX.";
    return std::nullopt;
  }
  return exe;
}

std::optional<std::string> replace_program_file(const fs::path& program, std::string_view bytes) {
  auto fail = [&](int err) {
    return "Installation impossible (" + path_text(program) + ") : " + std::strerror(err);
  };
  struct stat old {};
  if (::stat(program.c_str(), &old) != 0) return fail(errno);
  if (!S_ISREG(old.st_mode)) return fail(EINVAL);

  fs::path folder = program.parent_path();
  // Same folder as the program, because rename cannot cross file systems. For a program named
  // "app" the pattern is ".app.update-XXXXXX".
  std::string pattern = (folder / ("." + program.filename().string() + ".update-XXXXXX")).native();
  // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const char* tmp = name.data();
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmp);
    return fail(err);
  };
  if (!write_all(fd, bytes)) return abandon(errno);
  // mkostemp creates the file readable and writable by its owner only; without this the new
  // program could not be executed.
  if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
  // Flushed before the rename, so that a crash cannot leave the program's name on unwritten data.
  if (::fsync(fd) != 0) return abandon(errno);
  // Does not use abandon, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp);
    return fail(err);
  }
  if (::rename(tmp, program.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp);
    return fail(err);
  }
  // Flushing the folder makes the rename itself durable. A failure here is ignored, as the new
  // file is already in place.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::string restart_program(const fs::path& program) {
  auto fail = [&](int err) {
    return "Brivane DMX est installé mais n'a pas pu redémarrer (" + std::string(std::strerror(err)) +
           ") : relance-le à la main.";
  };
  std::string error;
  auto cmdline = read_regular_file("/proc/self/cmdline", &error);
  std::vector<std::string> args;
  if (cmdline) {
    std::size_t start = 0;
    // Arguments are separated by null bytes: "app\0-v\0" gives "app" and "-v", and empty arguments
    // are kept.
    while (start < cmdline->size()) {
      auto end = cmdline->find('\0', start);
      if (end == std::string::npos) end = cmdline->size();
      args.push_back(cmdline->substr(start, end - start));
      start = end + 1;
    }
  }
  if (args.empty()) args.push_back(program.native());
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change before execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The new program inherits only standard input, output and error.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // Fallback when the kernel refuses the call: mark the descriptors one by one.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
      int fd = std::atoi(entry.path().filename().c_str());
      if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
  }
  // execv discards the stdio buffers, so unwritten output would be lost without this.
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  return fail(errno);
}

}  // namespace brivane
