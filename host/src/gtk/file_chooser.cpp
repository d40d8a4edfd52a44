#include "file_chooser.h"

#include <string>
#include <vector>

namespace nolvi {
namespace {

constexpr const char* kChooserTitle = "Open File";

// How the panel is set up for one request. Never filtered: the page sorts
// files by extension itself and every file must be choosable.
struct ChooserSetup {
  bool multiple = false;
  bool directories = false;
  bool filtered = false;
};

void hand_files_to_page(WebKitFileChooserRequest* request, const std::vector<std::string>& paths,
                        bool multiple) {
  if (paths.empty()) {
    webkit_file_chooser_request_cancel(request);
    return;
  }
  const std::size_t count = multiple ? paths.size() : 1;
  std::vector<const gchar*> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(paths[i].c_str());
  list.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, list.data());
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* node = names; node; node = node->next) {
      paths.emplace_back(static_cast<const char*>(node->data));
    }
    g_slist_free_full(names, g_free);
  }
  hand_files_to_page(request, paths, webkit_file_chooser_request_get_select_multiple(request));
  g_object_unref(request);
  g_object_unref(dialog);
}

void show_open_panel(Shell& shell, WebKitFileChooserRequest* request, const ChooserSetup& setup) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      kChooserTitle, shell.window, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), setup.multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const ChooserSetup setup{
      .multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE,
      .directories = false,
      .filtered = false,
  };
  shell->hooks.record({"file-chooser",
                       {{"multiple", setup.multiple},
                        {"directories", setup.directories},
                        {"filtered", setup.filtered}}});
  if (shell->hooks.answer_file_chooser) {
    hand_files_to_page(request, shell->hooks.answer_file_chooser(), setup.multiple);
  } else {
    show_open_panel(*shell, request, setup);
  }
  return TRUE;  // WebKit's own handler would filter by the input's accept list
}

}  // namespace

void connect_file_chooser(Shell& shell, WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &shell);
}

}  // namespace nolvi
