// The one way bytes replace a file: written to a sibling temporary file,
// flushed to disk, then renamed over the target, so a crash or a full disk
// never leaves a half-written target. Callers phrase their own messages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

struct AtomicWriteError {
  enum class Stage { CreateFolder, Write, Rename } stage;
  std::string system_text;  // the system's own text (strerror)
};

// The name of a temporary sibling: "." + the target's name + "." + suffix
// + ".tmp" (Gala.brivane -> .Gala.brivane.x7Qd2.tmp), the target's name cut
// so that the whole stays within 255 bytes.
std::string temporary_name_for(std::string_view target_name, std::string_view suffix);

// Whether a file name has exactly the form temporary_name_for gives: ".",
// a non-empty name, ".", ten letters or digits, ".tmp".
bool is_temporary_sibling_name(std::string_view name);

// Whether a file name is a temporary sibling of that one target: the form
// above with the target's name (cut as temporary_name_for cuts it).
bool is_temporary_sibling_of(std::string_view name, std::string_view target_name);

// Removes the regular files of `folder` (not its sub-folders) whose names
// have that form: what writes cut short by a crash or a kill left behind.
// Nothing else is touched; failures are ignored.
void remove_leftover_temporaries(const std::filesystem::path& folder);

// The same beside files of a folder that is not ours alone: only the
// temporary siblings of those targets go, regular files only (never a link
// or a folder), once per folder. Failures are ignored.
void remove_leftover_temporaries_of(const std::vector<std::filesystem::path>& targets);

// Creates a fresh temporary file beside `target` with a random name, never
// an existing file nor through a symbolic link, and returns its descriptor
// (open for writing) with its path in `created`; -1 with errno set on failure.
int create_temporary_sibling(const std::filesystem::path& target, std::filesystem::path& created);

// Creates the parent folder (and its ancestors) when missing,
// writes `bytes` to a fresh temporary sibling, fsyncs it, renames it over the
// target and fsyncs the folder. On any failure the target is untouched and
// the temporary file removed.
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
