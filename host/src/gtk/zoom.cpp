/*
 * Keeps the page's zoom percentage in the shell and mirrors it to the web view. Startup restores
 * the stored percentage; menu actions and Ctrl+wheel compute a new one and send it through one
 * shared path that applies, records and saves it. connect_zoom has to run before change_zoom,
 * since it sets the settings path that saving writes to.
 */
#include "zoom.h"

#include <cmath>

#include "view_settings.h"

namespace nolvi {
namespace {

void apply(Shell& shell, int percent) {
  shell.zoom_percent = percent;
  if (shell.view) webkit_web_view_set_zoom_level(shell.view, percent / 100.0);
}

void zoom_to(Shell& shell, int percent) {
  if (percent == shell.zoom_percent) return;
  apply(shell, percent);
  shell.hooks.record({"zoom", {{"percent", std::to_string(percent)}}});
  write_view_settings(shell.settings_file, {.zoom_percent = percent});
}

// Ctrl with the wheel zooms and never scrolls; the page sees neither. A
// smooth-scrolling device's small deltas add up to whole steps.
gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // The mask drops Caps Lock and Num Lock, while Ctrl+Shift fails the exact comparison and is left
  // alone.
  if (modifiers != GDK_CONTROL_MASK) return FALSE;
  int steps = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      steps = 1;
      break;
    case GDK_SCROLL_DOWN:
      steps = -1;
      break;
    case GDK_SCROLL_SMOOTH:
      // GTK reports downward movement as positive, hence the subtraction; the fraction left after
      // truncation waits for the next event. From zero, two deltas of 0.75 give -0.75 (no step),
      // then -1.5: one step out, with -0.5 kept.
      shell->wheel_zoom_delta -= event->delta_y;
      steps = static_cast<int>(std::trunc(shell->wheel_zoom_delta));
      shell->wheel_zoom_delta -= steps;
      break;
    default:
      return TRUE;
  }
  int percent = shell->zoom_percent;
  for (; steps > 0; --steps) percent = zoom_in(percent);
  for (; steps < 0; ++steps) percent = zoom_out(percent);
  zoom_to(*shell, percent);
  return TRUE;
}

}  // namespace

void connect_zoom(Shell& shell) {
  shell.settings_file =
      view_settings_file(g_get_user_config_dir(), shell.config.package.identifier).string();
  if (!shell.config.main_window().keyboard_zoom) return;
  // Restoring goes through apply, not zoom_to, so startup neither records an event nor rewrites
  // the file it has just read.
  apply(shell, read_view_settings(shell.settings_file).zoom_percent);
  g_signal_connect(shell.view, "scroll-event", G_CALLBACK(on_scroll), &shell);
}

void change_zoom(Shell& shell, HostAction action) {
  switch (action) {
    case HostAction::zoom_in:
      zoom_to(shell, zoom_in(shell.zoom_percent));
      break;
    case HostAction::zoom_out:
      zoom_to(shell, zoom_out(shell.zoom_percent));
      break;
    case HostAction::zoom_reset:
      zoom_to(shell, kNormalZoom);
      break;
    default:
      break;
  }
}

}  // namespace nolvi
