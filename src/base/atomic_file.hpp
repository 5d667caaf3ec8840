// The one way bytes replace a file: written to a sibling temporary file,
// flushed to disk, then renamed over the target, so a crash or a full disk
// never leaves a half-written target. Callers phrase their own messages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

struct AtomicWriteError {
  enum class Stage { CreateFolder, Write, Rename } stage;
  std::string system_text;  // the system's own text (strerror)
};

// The temporary sibling of a target: its extension replaced by "tmp"
// (show.json -> show.tmp, Gala.brivane -> Gala.tmp, .cache -> .cache.tmp).
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Creates the parent folder (and its ancestors) when missing, writes `bytes`
// to temporary_sibling(target), fsyncs it, renames it over the target and
// fsyncs the folder. The target is untouched on any failure.
std::optional<AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                      std::string_view bytes);

// Writes every byte to `fd`, retrying short and interrupted writes; false
// with errno set on failure.
bool write_all(int fd, std::string_view bytes);

// Reads a whole regular file (a device, pipe or folder is refused).
// On failure returns nothing and sets `error` to the system's text.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::string* error);

// A path as text for the page: invalid UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& p);

}  // namespace brivane
