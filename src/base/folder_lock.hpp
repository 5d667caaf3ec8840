// One program per data folder: an advisory lock on a file in the folder,
// held for the whole run. The system releases it when the process ends in
// any way, a crash or a kill included, so it never blocks the next start.
#pragma once

#include <filesystem>
#include <string>

namespace brivane {

inline constexpr const char* kFolderLockName = "brivane.lock";

struct FolderLock {
  enum class State {
    Held,         // ours until the process ends
    InUse,        // another process holds it; nothing was changed
    NoFolder,     // the folder cannot be made
    Unavailable,  // the lock file cannot be opened or locked; nothing was changed
  } state = State::Unavailable;
  std::filesystem::path file;  // the lock file (NoFolder: the folder)
  std::string holder;  // InUse: the other process's number as it wrote it, maybe empty
  // NoFolder, Unavailable: why, in French when the cause is a known one
  // (a link, a folder, a file that cannot be written), else the system's text.
  std::string why;
};

// Makes the folder when missing, then takes the lock on its lock file
// without waiting. Once held, the lock file holds our process number. When
// another process holds it, the lock file is only opened and read. A lock
// file that is a link, a folder or not writable is never replaced: the
// caller refuses to start on anything but Held.
FolderLock lock_folder_for_run(const std::filesystem::path& folder);

}  // namespace brivane
