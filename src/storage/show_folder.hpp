// What the page's own file chooser shows where the host has no native
// dialog (a browser tab): the folder it starts in and the show files there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.hpp"
#include "json/record.hpp"
#include "storage/show_state.hpp"

namespace brivane {

// At most this many names are listed, and at most kShowFolderScan entries
// of the folder are read: a huge folder answers quickly, with `more` set.
inline constexpr std::size_t kShowFolderFiles = 500;
inline constexpr std::size_t kShowFolderScan = 20000;

struct ShowFolder {
  std::string folder;                // absolute
  std::string home;                  // the user's home folder, empty when unknown
  std::string proposed;              // the file name a save proposes (proposed_show_file_name)
  std::vector<std::string> files;    // names of the folder's regular ".brivane" files, sorted
  bool more = false;                 // the folder holds more than those
};

// The names of the regular files of `folder` (links followed) whose name
// ends in ".brivane" and does not start with "."; only that one folder,
// sorted, bounded as above. A folder that is missing or unreadable lists
// nothing.
std::vector<std::string> list_show_files(const std::string& folder, bool& more);

// The command body. folder: the folder to list (absolute); null: the folder
// of the current file, else "Shows" in the home folder. name: the show's
// name, for the proposed file name. Error: a folder that is not absolute.
Outcome list_show_folder(ShowFilesState& files, const std::optional<std::string>& folder,
                         const std::optional<std::string>& name);

}  // namespace brivane

namespace brivane::json {

template <>
struct RecordFields<ShowFolder> {
  static constexpr auto fields =
      std::make_tuple(req("folder", &ShowFolder::folder), req("home", &ShowFolder::home),
                      req("proposed", &ShowFolder::proposed), req("files", &ShowFolder::files),
                      req("more", &ShowFolder::more));
};

}  // namespace brivane::json
