// Open and save dialogs through GTK's native file chooser, run on the
// window's thread whatever thread asks.
#pragma once

#ifdef BRIVANE_HAVE_WEBKIT

#include <gtk/gtk.h>

#include "storage/file_dialog.hpp"

namespace brivane::host {

class GtkFileDialog final : public FileDialog {
 public:
  explicit GtkFileDialog(GtkWindow* parent) : parent_(parent) {}
  std::optional<std::filesystem::path> choose(const FileDialogRequest& request) override;

 private:
  GtkWindow* parent_;
};

}  // namespace brivane::host

#endif
