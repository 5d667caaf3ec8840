// Native open and save dialogs for one show file, as the storage commands
// need them. The desktop host implements it; without a display every dialog
// answers as cancelled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

struct FileDialogRequest {
  bool save = false;                                  // save dialog, else open
  std::string filter_name = "Show Brivane DMX";       // the one file-type filter
  std::vector<std::string> extensions = {"brivane"};  // without the dot
  std::optional<std::filesystem::path> start_folder;
  std::string proposed_name;                          // save: the file name offered
};

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // The chosen path, or nothing when the user cancels.
  virtual std::optional<std::filesystem::path> choose(const FileDialogRequest& request) = 0;
};

// Answers every request as cancelled.
class CancelledFileDialog final : public FileDialog {
 public:
  std::optional<std::filesystem::path> choose(const FileDialogRequest&) override { return std::nullopt; }
};

}  // namespace brivane
