// Permissions as an ordinary user sees them. The suites run as root, where a
// file's mode or a read-only folder stops nothing: the body runs in a child
// process as the unprivileged user "nobody" (or as ourselves when we are not
// root), and the files it needs are handed to that user first.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace brivane::test {

inline constexpr uid_t kNobody = 65534;

// Gives a file or folder to the user the body runs as (nothing when not root).
inline void hand_to_other_user(const std::filesystem::path& p) {
  if (::geteuid() == 0) (void)::lchown(p.c_str(), kNobody, kNobody);
}

// The body's return value (0..125) from the child; nothing when no
// unprivileged child can be had (root in a namespace that maps no other user).
inline std::optional<int> run_as_other_user(const std::function<int()>& body) {
  constexpr int kCannotDrop = 126;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(kCannotDrop);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == kCannotDrop)
    return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace brivane::test
