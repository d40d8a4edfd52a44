/*
 * Builds one reusable notice bar inside a revealer and slides it in for each finished download.
 * Showing it stores the file's path in the shell, sets the text and starts a timer; the timer or
 * any response of the bar slides it out again. The folder button asks the desktop's file manager
 * over D-Bus to select the file, and falls back to opening the folder. The shell holds the widgets
 * and the timer id, where zero means that no timer is running.
 */
#include "download_notice.h"

#include <gio/gio.h>

#include <filesystem>

#include "desktop.h"

namespace nolvi {
namespace {

constexpr guint kShownSeconds = 8;
constexpr guint kSlideMs = 200;
constexpr gint kOpenFolderResponse = 1;

// Stops the timer as well, so that a notice closed by hand leaves no timeout behind to cut a later
// one short.
void hide_notice(Shell& shell) {
  if (shell.download_notice_timer) g_source_remove(shell.download_notice_timer);
  shell.download_notice_timer = 0;
  if (shell.download_notice) {
    gtk_revealer_set_reveal_child(GTK_REVEALER(shell.download_notice), FALSE);
  }
}

// The id is zeroed first because this source is ended by the return value; hide_notice would
// otherwise remove it while it runs.
gboolean on_time_up(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->download_notice_timer = 0;
  hide_notice(*shell);
  return G_SOURCE_REMOVE;
}

void open_folder_of(const std::string& path) {
  const std::filesystem::path file(path);
  g_autofree gchar* folder_uri = g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr);
  if (folder_uri)
    g_app_info_launch_default_for_uri_async(folder_uri, nullptr, nullptr, nullptr, nullptr);
}

// The file manager's own interface selects the file in its folder; without
// one, the folder opens in whatever shows folders.
void on_show_items_reply(GObject* bus, GAsyncResult* result, gpointer data) {
  // The path was allocated for this call alone and is deleted below whether the call succeeded or
  // failed.
  auto* path = static_cast<std::string*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    open_folder_of(*path);
  }
  g_clear_error(&error);
  delete path;
}

void show_in_file_manager(Shell& shell, const std::string& path) {
  shell.hooks.record({"open-folder", {{"path", path}}});
  // Without the session bus variable no connection is tried, and the folder is opened directly.
  GDBusConnection* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS")
                             ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                             : nullptr;
  g_autofree gchar* file_uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!bus || !file_uri) {
    if (bus) g_object_unref(bus);
    open_folder_of(path);
    return;
  }
  const gchar* uris[] = {file_uri, nullptr};
  // The arguments are the list of URIs and an empty startup id. With no reply within 2000 ms the
  // call fails, and the reply handler opens the folder instead.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                         nullptr, on_show_items_reply, new std::string(path));
  // The pending call keeps its own reference to the connection.
  g_object_unref(bus);
}

// Uses the file of the latest notice. Any other response, such as the close button's, just hides
// the bar.
void on_response(GtkInfoBar*, gint response, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (response == kOpenFolderResponse) show_in_file_manager(*shell, shell->download_notice_file);
  hide_notice(*shell);
}

}  // namespace

GtkWidget* build_download_notice(Shell& shell) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_INFO);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), "Open _Folder", kOpenFolderResponse);
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  g_signal_connect(bar, "response", G_CALLBACK(on_response), &shell);

  GtkWidget* revealer = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), kSlideMs);
  gtk_widget_set_valign(revealer, GTK_ALIGN_END);
  gtk_container_add(GTK_CONTAINER(revealer), bar);
  // Everything is made visible here, yet the bar stays out of sight until the revealer is told to
  // reveal it.
  gtk_widget_show_all(revealer);
  shell.download_notice = revealer;
  shell.download_notice_label = label;
  // A timeout that outlived the widgets would act on a dead notice, so it is removed with them.
  // The nulled pointers turn later calls to show or hide the notice into no-ops.
  g_signal_connect(revealer, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->download_notice_timer)
                       g_source_remove(shell->download_notice_timer);
                     shell->download_notice_timer = 0;
                     shell->download_notice = nullptr;
                     shell->download_notice_label = nullptr;
                   }),
                   &shell);
  return revealer;
}

void show_download_notice(Shell& shell, const std::string& path) {
  if (!shell.window || !shell.download_notice) return;
  const std::filesystem::path file(path);
  const std::string text =
      download_notice(file.filename().string(), file.parent_path(), g_get_home_dir());
  shell.hooks.record({"download-notice", {{"text", text}}});
  shell.download_notice_file = path;
  gtk_label_set_text(GTK_LABEL(shell.download_notice_label), text.c_str());
  // The label may be shortened in the middle, so the tooltip carries the whole path.
  gtk_widget_set_tooltip_text(shell.download_notice_label, path.c_str());
  gtk_revealer_set_reveal_child(GTK_REVEALER(shell.download_notice), TRUE);
  // Each new download restarts the time: a second one after 5 seconds keeps the notice up until
  // about second 13.
  if (shell.download_notice_timer) g_source_remove(shell.download_notice_timer);
  shell.download_notice_timer = g_timeout_add_seconds(kShownSeconds, on_time_up, &shell);
}

}  // namespace nolvi
