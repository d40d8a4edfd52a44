#include "downloads.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "download_destination.h"
#include "download_notice.h"
#include "host_message.h"
#include "page_calls.h"

namespace nolvi {
namespace {

constexpr guint kQuitWaitForDownloadsSeconds = 10;
constexpr const char* kDownloadFailedTitle = "Download failed";

struct DownloadState {
  Shell* shell = nullptr;
  std::string name;  // as WebKit suggested it
  std::filesystem::path folder;
  std::optional<std::filesystem::path> reserved;
  dev_t reserved_device = 0;
  ino_t reserved_inode = 0;
  bool cancelled_by_host = false;
  bool failed = false;
  std::string failure;  // why, when failed
};

DownloadState& state_of(gpointer data) { return *static_cast<DownloadState*>(data); }

std::filesystem::path current_download_folder() {
  std::optional<std::filesystem::path> xdg_download;
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    xdg_download = folder;
  }
  std::error_code ignored;
  return download_folder(xdg_download, std::filesystem::current_path(ignored));
}

void report_failure(DownloadState& state, const std::string& reason) {
  state.failure = reason;
  state.shell->hooks.record({"download-failed", {{"name", state.name}, {"reason", reason}}});
  // A download can fail before WebKit has named it or a folder was chosen.
  std::string text = state.name.empty() ? "The download" : "\u201c" + state.name + "\u201d";
  text += " could not be saved";
  if (!state.folder.empty()) text += " in " + state.folder.string();
  text += ": " + reason + ".";
  show_host_message(*state.shell, kDownloadFailedTitle, text);
}

// WebKit reports a write that failed part way (a full disk, say) as a
// cancelled load, which would tell the user nothing.
std::string failure_reason(const GError* error) {
  if (!error) return "unknown error";
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return "writing the file stopped before it was complete";
  }
  return error->message;
}

// The reserved name is removed only while it is still the file we created (and
// WebKit may have partly written): a file someone put there since is theirs.
void release_reservation(const DownloadState& state) {
  if (!state.reserved) return;
  struct stat info;
  if (::lstat(state.reserved->c_str(), &info) != 0) return;
  if (info.st_dev == state.reserved_device && info.st_ino == state.reserved_inode) {
    std::error_code ignored;
    std::filesystem::remove(*state.reserved, ignored);
  }
}

void forget_download(DownloadState& state, WebKitDownload* download) {
  Shell& shell = *state.shell;
  shell.downloads_in_progress.erase(download);
  if (shell.window_closed && shell.downloads_in_progress.empty()) gtk_main_quit();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  DownloadState& state = state_of(data);
  state.name = suggested_name ? suggested_name : "";
  state.shell->hooks.record({"download-started", {{"suggested", state.name}}});

  state.folder = current_download_folder();
  std::string error;
  const auto destination = reserve_download_destination(state.folder, state.name, &error);
  if (!destination) {
    state.cancelled_by_host = true;
    webkit_download_cancel(download);
    report_failure(state, error);
    return TRUE;
  }
  state.reserved = destination;
  struct stat info;
  if (::lstat(destination->c_str(), &info) == 0) {
    state.reserved_device = info.st_dev;
    state.reserved_inode = info.st_ino;
  }

  // The empty file is our reservation; WebKit must be allowed to replace it.
  webkit_download_set_allow_overwrite(download, TRUE);
  g_autofree gchar* uri = g_filename_to_uri(destination->c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  DownloadState& state = state_of(data);
  state.failed = true;
  release_reservation(state);
  if (state.cancelled_by_host) return;
  report_failure(state, failure_reason(error));
}

// The page marks a document saved only when told that its file was written.
void tell_page(const DownloadState& state, WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* source = request ? webkit_uri_request_get_uri(request) : nullptr;
  const bool written = !state.failed && state.reserved;
  const DownloadOutcome outcome{
      .source = source ? source : "",
      .written = written,
      .file = written ? state.reserved->filename().string() : "",
      .folder = state.folder.string(),
      .reason = written ? "" : (state.failure.empty() ? "unknown error" : state.failure)};
  const std::string call = download_finished_call(outcome);
  webkit_web_view_evaluate_javascript(state.shell->view, call.c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Emitted after `failed` too, as the last signal of every download.
void on_download_finished(WebKitDownload* download, gpointer data) {
  DownloadState& state = state_of(data);
  if (!state.failed && state.reserved) {
    state.shell->hooks.record({"download-finished", {{"path", state.reserved->string()}}});
    show_download_notice(*state.shell, state.reserved->string());
  }
  if (state.shell->view) tell_page(state, download);
  forget_download(state, download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  auto* state = new DownloadState;
  state->shell = shell;
  g_object_set_data_full(G_OBJECT(download), "nolvi-download-state", state,
                         [](gpointer state) { delete static_cast<DownloadState*>(state); });
  shell->downloads_in_progress.insert(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), state);
}

gboolean give_up_on_downloads(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // Cancelling emits `failed`, which removes each unfinished file, then
  // `finished`, which ends the loop with the last one.
  const auto unfinished = shell->downloads_in_progress;
  for (WebKitDownload* download : unfinished) {
    state_of(g_object_get_data(G_OBJECT(download), "nolvi-download-state")).cancelled_by_host =
        true;
    webkit_download_cancel(download);
  }
  if (!shell->downloads_in_progress.empty()) {
    shell->downloads_in_progress.clear();
    gtk_main_quit();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void connect_downloads(Shell& shell) {
  g_signal_connect(shell.context, "download-started", G_CALLBACK(on_download_started), &shell);
}

void quit_when_downloads_end(Shell& shell) {
  shell.window_closed = true;
  if (shell.downloads_in_progress.empty()) {
    gtk_main_quit();
    return;
  }
  g_timeout_add_seconds(kQuitWaitForDownloadsSeconds, give_up_on_downloads, &shell);
}

}  // namespace nolvi
