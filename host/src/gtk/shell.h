// The state that the shell's signal handlers share: the configuration, the
// test hooks, and the one window with its web view. Lives on the main thread
// for as long as the event loop runs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app_config.h"
#include "close_flow.h"
#include "desktop.h"
#include "page_crashes.h"
#include "shell_hooks.h"

namespace nolvi {

struct Shell {
  Shell(const AppConfig& config, ShellHooks hooks) : config(config), hooks(std::move(hooks)) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const AppConfig& config;
  ShellHooks hooks;
  WebKitWebContext* context = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Downloads still writing; the process waits for them once the window is gone.
  std::set<WebKitDownload*> downloads_in_progress;
  bool window_closed = false;
  // The page's first main-frame load has committed; from then on only the host
  // replaces it (see navigation_policy.h).
  bool page_loaded = false;
  // A load the host has started and WebKit has not yet asked about: the next
  // navigation to this address is the host's own, once.
  std::optional<std::string> host_load;
  // Closing with unsaved documents, and the question open for it, if any.
  CloseFlow closing;
  GtkWidget* close_question = nullptr;
  // Unexpected ends of the page's web process. While the page is stopped the
  // window shows stopped_panel in place of the view.
  PageCrashes crashes;
  bool page_stopped = false;
  GtkWidget* stopped_panel = nullptr;
  GtkWidget* try_again_button = nullptr;
  // The desktop's light or dark preference, which the page follows.
  ColourScheme colour_scheme = ColourScheme::no_preference;
  // The page's zoom in per cent (one of kZoomSteps), kept in settings_file.
  int zoom_percent = 100;
  std::string settings_file;
  double wheel_zoom_delta = 0;  // smooth Ctrl+wheel scrolling not yet a whole step
  // The notice of where the last download went, over the foot of the page.
  GtkWidget* download_notice = nullptr;  // a GtkRevealer
  GtkWidget* download_notice_label = nullptr;
  std::string download_notice_file;  // the file it names
  guint download_notice_timer = 0;
};

}  // namespace nolvi
