#include "script_dialogs.h"

namespace nolvi {
namespace {

constexpr int kLeastWidth = 360;

struct OpenDialog {
  WebKitScriptDialog* request;
  GtkWidget* entry;  // a prompt's field, else nullptr
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the prompt gives null, as when cancelled.
      if (accepted) {
        webkit_script_dialog_prompt_set_text(open->request,
                                             gtk_entry_get_text(GTK_ENTRY(open->entry)));
      }
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));  // answers the page, below
}

// Also when the dialog goes with the window, unanswered: the page then gets
// what a cancel gives.
void on_destroy(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  webkit_script_dialog_close(open->request);
  webkit_script_dialog_unref(open->request);
  delete open;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // Under WebKitWebDriver the driver answers dialogs, and only WebKit's own.
  if (shell->hooks.automation || !shell->window) return FALSE;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const char* message = leaving ? "Leave with changes that are not saved?"
                                : webkit_script_dialog_get_message(request);
  GtkWidget* dialog = gtk_message_dialog_new(
      shell->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", message);
  gtk_window_set_title(GTK_WINDOW(dialog), shell->config.package.product_name.c_str());
  // Wide enough for the title, whatever the message.
  gtk_window_set_default_size(GTK_WINDOW(dialog), kLeastWidth, -1);
  if (!alert) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), leaving ? "_Leave" : "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* open = new OpenDialog{webkit_script_dialog_ref(request), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry),
                       webkit_script_dialog_prompt_get_default_text(request));
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                     open->entry, FALSE, FALSE, 0);
    gtk_widget_show(open->entry);
  }
  shell->hooks.record(
      {"script-dialog", {{"title", shell->config.package.product_name}, {"text", message}}});
  // Answered later: WebKit holds the page's script until the dialog closes.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), open);
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace

void connect_script_dialogs(Shell& shell, WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
}

}  // namespace nolvi
