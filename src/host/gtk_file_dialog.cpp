/*
 * Builds a native GTK chooser from the request, runs it and returns the chosen path, or nothing
 * when the user cancels. A caller on another thread hands the work to the default main context and
 * blocks on a future until the dialog closes.
 */
#include "host/gtk_file_dialog.hpp"

#ifdef BRIVANE_HAVE_WEBKIT

#include <future>

namespace brivane::host {

namespace {

std::optional<std::filesystem::path> run_dialog(GtkWindow* parent, const FileDialogRequest& request) {
  const bool save = request.save;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      save ? "Enregistrer le show" : "Ouvrir un show", parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Enregistrer" : "_Ouvrir",
      "_Annuler");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  // Extensions come without their dot: "json" becomes "*.json". The pattern only filters the list;
  // no extension is added to a typed name.
  for (const auto& ext : request.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
  gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  gtk_file_chooser_set_filter(chooser, filter);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  if (save && !request.proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());

  std::optional<std::filesystem::path> out;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The returned string belongs to the caller, so it is copied into the path before g_free.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      out = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  return out;
}

}  // namespace

std::optional<std::filesystem::path> GtkFileDialog::choose(const FileDialogRequest& request) {
  // The owner of the context runs the dialog directly, with no future to wait on.
  if (g_main_context_is_owner(g_main_context_default())) return run_dialog(parent_, request);
  // Job lives on this stack frame and points at the caller's request. Both stay valid because
  // fut.get() holds the frame until the result is set.
  struct Job {
    GtkWindow* parent;
    const FileDialogRequest* request;
    std::promise<std::optional<std::filesystem::path>> result;
  } job{parent_, &request, {}};
  auto fut = job.result.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        auto* j = static_cast<Job*>(p);
        j->result.set_value(run_dialog(j->parent, *j->request));
        return G_SOURCE_REMOVE;
      },
      &job);
  return fut.get();
}

}  // namespace brivane::host

#endif
