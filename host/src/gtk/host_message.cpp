#include "host_message.h"

namespace nolvi {

void show_host_message(Shell& shell, const std::string& title, const std::string& text) {
  shell.hooks.record({"message", {{"title", title}, {"text", text}}});
  // Once the window is gone the process is on its way out; a dialog would
  // only flash.
  if (!shell.window) return;

  GtkWidget* dialog = gtk_message_dialog_new(
      shell.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Not gtk_dialog_run: a nested loop would let the page and downloads run
  // underneath in an order nobody planned for.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace nolvi
