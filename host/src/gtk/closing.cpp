#include "closing.h"

#include "downloads.h"

namespace nolvi {
namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  request_close(*static_cast<Shell*>(data));
  return TRUE;  // the window goes only when the view agrees to close
}

// The page ran its beforeunload and either asked nothing or the user chose to
// leave.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) gtk_widget_destroy(GTK_WIDGET(shell->window));
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->window = nullptr;
  shell->view = nullptr;
  quit_when_downloads_end(*shell);
}

}  // namespace

void request_close(Shell& shell) {
  if (!shell.window) return;
  // A hung page would never answer try_close, and the window must still close.
  if (!shell.view || !webkit_web_view_get_is_web_process_responsive(shell.view)) {
    gtk_widget_destroy(GTK_WIDGET(shell.window));
    return;
  }
  webkit_web_view_try_close(shell.view);
}

void connect_closing(Shell& shell) {
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
}

}  // namespace nolvi
