#include "application.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>

#include "main_window.h"
#include "shell.h"
#include "startup.h"

namespace nolvi {
namespace {

struct LoopStart {
  Shell* shell = nullptr;
  std::optional<std::string> window_error;
};

// The window is made from inside the running loop, as the first thing it does.
gboolean open_main_window(gpointer data) {
  auto* start = static_cast<LoopStart*>(data);
  start->window_error = create_main_window(*start->shell);
  if (start->window_error) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

std::optional<std::string> build_gtk_application(const AppConfig& config) {
  // The program name doubles as the Wayland app id and X11 window class, which
  // the desktop entry is matched by.
  g_set_prgname(config.package.identifier.c_str());
  g_set_application_name(config.package.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::string("cannot open display '") + (display ? display : "") + "'";
  }
  // After initialising, which would set it to the capitalised program name.
  gdk_set_program_class(config.package.identifier.c_str());
  return std::nullopt;
}

}  // namespace

void run() { run(ShellHooks{}); }

void run(ShellHooks hooks) {
  StartupSteps steps;
  steps.build_application = build_gtk_application;
  steps.run_event_loop = [hooks = std::move(hooks)](const AppConfig& config) {
    Shell shell(config, hooks);
    LoopStart start{.shell = &shell, .window_error = std::nullopt};
    g_idle_add_full(G_PRIORITY_HIGH, open_main_window, &start, nullptr);
    gtk_main();
    if (start.window_error) fail_startup(window_setup_failure_message(*start.window_error));
    return 0;
  };
  run_startup(steps);
}

}  // namespace nolvi
