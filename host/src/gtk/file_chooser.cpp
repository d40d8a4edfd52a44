/*
 * Answers the page's file inputs with a native open panel, or with the test hook's files when one
 * is set. The request's MIME types decide the panel's title and filters, and both ways end in
 * hand_files_to_page, which selects the files or cancels the request. The panel does not block:
 * the request is kept alive by an extra reference until the response handler has answered it and
 * released both objects.
 */
#include "file_chooser.h"

#include <string>
#include <vector>

#include "desktop.h"

namespace nolvi {
namespace {

// What the input accepts, as MIME types ("image/*" for an image input).
std::vector<std::string> accepted_types(WebKitFileChooserRequest* request) {
  // The list ends with a null entry and may itself be null; either way an input without types
  // gives an empty vector.
  std::vector<std::string> types;
  const gchar* const* list = webkit_file_chooser_request_get_mime_types(request);
  for (const gchar* const* type = list; type && *type; ++type) types.emplace_back(*type);
  return types;
}

// No paths means cancel, so the page's request gets an answer in each case. For a single-file
// input, three paths are cut down to the first.
void hand_files_to_page(WebKitFileChooserRequest* request, const std::vector<std::string>& paths,
                        bool multiple) {
  if (paths.empty()) {
    webkit_file_chooser_request_cancel(request);
    return;
  }
  const std::size_t count = multiple ? paths.size() : 1;
  // The entries point into the strings of paths, which outlive the call, and the list must end
  // with null.
  std::vector<const gchar*> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(paths[i].c_str());
  list.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, list.data());
}

// A response other than accept leaves paths empty, which cancels the request. The two unrefs
// release the reference taken when the signal was connected and the dialog itself, which no parent
// owns.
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

// Without a filter of the look's own, every file can be chosen: the page sorts
// files by extension itself. With one, "All files" is the other choice.
void add_filters(GtkFileChooser* chooser, const ChooserLook& look) {
  if (!look.filter_name) return;
  GtkFileFilter* wanted = gtk_file_filter_new();
  gtk_file_filter_set_name(wanted, look.filter_name->c_str());
  for (const std::string& type : look.filter_types) {
    gtk_file_filter_add_mime_type(wanted, type.c_str());
  }
  gtk_file_chooser_add_filter(chooser, wanted);
  GtkFileFilter* everything = gtk_file_filter_new();
  gtk_file_filter_set_name(everything, std::string(kAllFilesFilter).c_str());
  gtk_file_filter_add_pattern(everything, "*");
  gtk_file_chooser_add_filter(chooser, everything);
  // Adding a filter does not choose it, so the wanted one is selected here for the panel to open
  // with.
  gtk_file_chooser_set_filter(chooser, wanted);
}

// Joins the names in the order they were added: filters A and B give "A, B", no filter gives an
// empty string. The list is freed but its filters still belong to the chooser.
std::string filter_names(GtkFileChooser* chooser) {
  std::string names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* node = filters; node; node = node->next) {
    if (!names.empty()) names += ", ";
    names += gtk_file_filter_get_name(GTK_FILE_FILTER(node->data));
  }
  g_slist_free(filters);
  return names;
}

void show_open_panel(Shell& shell, WebKitFileChooserRequest* request, const ChooserLook& look,
                     bool multiple) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      look.title.c_str(), shell.window, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // The response handler reads file names rather than URIs, so the choice is kept to files that
  // have a local path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, look);
  shell.hooks.record({"open-panel", {{"title", look.title}, {"filters", filter_names(chooser)}}});
  // The signal handler that brought the request returns before the user has chosen, so the request
  // needs a reference of its own until then.
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  const ChooserLook look = chooser_look(accepted_types(request));
  shell->hooks.record({"file-chooser",
                       {{"multiple", multiple},
                        {"directories", false},
                        {"filtered", look.filter_name.has_value()}}});
  // The hook's files are handed over before this handler returns, and no panel is built. An empty
  // list from the hook acts like a cancelled panel.
  if (shell->hooks.answer_file_chooser) {
    hand_files_to_page(request, shell->hooks.answer_file_chooser(), multiple);
  } else {
    show_open_panel(*shell, request, look, multiple);
  }
  return TRUE;  // WebKit's own handler would filter every input by its accept list
}

}  // namespace

// The shell is passed by address and must outlive the view's signal.
void connect_file_chooser(Shell& shell, WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), &shell);
}

}  // namespace nolvi
