// The page's file chooser as a dialog of the program's own, instead of the web view's: a
// book chosen in it is handed to the page and to nothing else, and the program can take the
// dialog away again when it hides.
#include <utility>

#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

namespace {

// Not one of GTK's accepting answers: for those the file chooser also writes the chosen
// files into the desktop's list of recent files, which every other program then shows.
constexpr gint kChosenResponse = 1;

}  // namespace

GtkPageFileChooser::~GtkPageFileChooser() { cancel(); }

void GtkPageFileChooser::open(GtkWindow* parent, WebKitFileChooserRequest* request) {
  cancel();
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  dialog_ = gtk_file_chooser_dialog_new(multiple ? "Select Files" : "Select File", parent,
                                        GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                        "_Open", kChosenResponse, nullptr);
  g_object_ref_sink(dialog_);
  request_ = WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(chooser, filter);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kChosenResponse);
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  gtk_widget_show(dialog_);
}

void GtkPageFileChooser::cancel() {
  if (request_) webkit_file_chooser_request_cancel(request_);
  close();
}

void GtkPageFileChooser::close() {
  if (request_) g_object_unref(std::exchange(request_, nullptr));
  if (!dialog_) return;
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(dialog_);
  g_object_unref(std::exchange(dialog_, nullptr));
}

void GtkPageFileChooser::on_response(GtkDialog*, gint response, gpointer self) {
  auto* chooser = static_cast<GtkPageFileChooser*>(self);
  if (response != kChosenResponse) return chooser->cancel();
  GtkFileChooser* dialog = GTK_FILE_CHOOSER(chooser->dialog_);
  GSList* files = gtk_file_chooser_get_filenames(dialog);
  if (!files) return chooser->cancel();
  // A folder is opened in the dialog, as its accepting answers do.
  if (!files->next && g_file_test(static_cast<const char*>(files->data), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(dialog, static_cast<const char*>(files->data));
    g_slist_free_full(files, g_free);
    return;
  }
  GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
  for (GSList* file = files; file; file = file->next) g_ptr_array_add(names, file->data);
  g_slist_free(files);
  g_ptr_array_add(names, nullptr);
  webkit_file_chooser_request_select_files(chooser->request_,
                                           reinterpret_cast<const gchar* const*>(names->pdata));
  g_ptr_array_unref(names);
  chooser->close();
}

}  // namespace glimmerleaf::shell::gtk
