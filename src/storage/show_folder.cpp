/*
 * Replies with the show files of one folder, together with the home folder and a proposed save
 * name. The folder is settled first, from the argument or else from the current file, and then
 * scanned. The files lock is held only while the current path is copied, so a slow folder does not
 * hold up commands waiting for that lock.
 */
#include "storage/show_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/atomic_file.hpp"
#include "storage/show_files.hpp"

namespace brivane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".brivane";

std::string home_folder() {
  // A relative or empty HOME is passed over for the user database entry, held to the same
  // absolute-path test; the result is empty when neither fits.
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

bool is_show_file_name(std::string_view name) {
  return name.size() > kSuffix.size() && name.front() != '.' && name.ends_with(kSuffix) && json::is_valid_utf8(name);
}

// The folder of the current file, else "Shows" in the home folder.
std::string start_folder(ShowFilesState& files, const std::string& home) {
  fs::path folder;
  {
    std::lock_guard lock(files.mutex);
    if (files.files.current) folder = files.files.current->parent_path();
  }
  if (folder.empty() && !home.empty()) folder = fs::path(home) / "Shows";
  if (folder.empty()) folder = fs::path("/");
  return path_text(folder);
}

}  // namespace

std::vector<std::string> list_show_files(const std::string& folder, bool& more) {
  more = false;
  std::vector<std::string> out;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return out;
  }
  std::size_t seen = 0;
  while (const dirent* e = ::readdir(dir)) {
    // Entries of every kind count here, "." and ".." included, so the limit bounds the work even
    // in a folder without show files.
    if (++seen > kShowFolderScan) {
      more = true;
      break;
    }
    std::string_view name = e->d_name;
    if (!is_show_file_name(name)) continue;
    // Only the kind of the entry is read: nothing is opened.
    struct stat st {};
    // Flags of 0 follow links, so a link to a regular file is listed and a broken one is skipped.
    if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    // Tested only after an entry has qualified: a folder holding exactly kShowFolderFiles shows
    // leaves `more` false.
    if (out.size() == kShowFolderFiles) {
      more = true;
      break;
    }
    out.emplace_back(name);
  }
  ::closedir(dir);  // closes fd
  // readdir gives no useful order; after an early stop this sorts the names that were kept, not
  // the alphabetically first of the folder.
  std::sort(out.begin(), out.end());
  return out;
}

Outcome list_show_folder(ShowFilesState& files, const std::optional<std::string>& folder,
                         const std::optional<std::string>& name) {
  ShowFolder out;
  out.home = home_folder();
  if (folder) {
    if (!fs::path(*folder).is_absolute()) return Outcome::failure("Chemin incomplet (" + *folder + ").");
    out.folder = *folder;
  } else {
    out.folder = start_folder(files, out.home);
  }
  out.proposed = proposed_show_file_name(name);
  out.files = list_show_files(out.folder, out.more);
  return Outcome::value(json::dump_compact(json::write_value(out)));
}

}  // namespace brivane
