/*
 * Builds the application's one top-level window from the configuration's window record and puts
 * the web view inside it. create_main_window fills shell.view and shell.window as it goes, and
 * later steps read them, so the order matters: view, window, widget tree, sizes, signal handlers,
 * and last the start page. Sizing waits until the menu bar can be measured, because the recorded
 * sizes cover the page alone. The one error it returns, a missing monitor, is found before any
 * widget is created.
 */
#include "main_window.h"

#include "appearance.h"
#include "closing.h"
#include "download_notice.h"
#include "menu_and_keys.h"
#include "page_recovery.h"
#include "web_context.h"
#include "web_view.h"
#include "window_placement.h"
#include "zoom.h"

namespace nolvi {
namespace {

// Some displays, such as those under Wayland, name no primary monitor, so the first one stands in.
// The result is null when there is no monitor at all.
GdkMonitor* primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

Size taller_by(Size size, int extra) { return {size.width, size.height + extra}; }

void set_default_icon(const WindowIcon& icon) {
  // Four bytes per pixel are required: a 32 by 32 icon must hold exactly 4096 bytes. With any
  // other length no icon is set, since GdkPixbuf trusts the dimensions and would read past the end
  // of a short buffer.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
  // The pixels are compiled in and live as long as the process.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                               icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

// The record's sizes are the page's (the web view's); the window's client
// area also holds the menu bar.
void size_and_place(GtkWindow* window, const WindowRecord& record, int menu_bar_height,
                    GdkMonitor* monitor) {
  // A page of 1200 by 800 under a menu bar 30 high needs a client area of 1200 by 830. Both limits
  // grow by the same amount, so they still bound the page.
  const Size inner = taller_by(record.inner_size, menu_bar_height);
  const Size minimum = taller_by(record.min_size, menu_bar_height);
  std::optional<Size> maximum;
  if (record.max_size) maximum = taller_by(*record.max_size, menu_bar_height);

  gtk_window_set_default_size(window, inner.width, inner.height);
  GdkGeometry hints{};
  hints.min_width = minimum.width;
  hints.min_height = minimum.height;
  // GTK reads only the fields that the mask names, so without a maximum the zeroes in max_width
  // and max_height are ignored.
  auto mask = GDK_HINT_MIN_SIZE;
  if (maximum) {
    hints.max_width = maximum->width;
    hints.max_height = maximum->height;
    mask = static_cast<GdkWindowHints>(mask | GDK_HINT_MAX_SIZE);
  }
  gtk_window_set_geometry_hints(window, nullptr, &hints, mask);
  gtk_window_set_resizable(window, record.resizable);

  if (record.centred) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const Point corner =
        centred_window_position({area.x, area.y, area.width, area.height}, inner, minimum, maximum,
                                gdk_monitor_get_scale_factor(monitor));
    gtk_window_move(window, corner.x, corner.y);
  }
}

}  // namespace

std::optional<std::string> create_main_window(Shell& shell) {
  const WindowRecord& record = shell.config.main_window();
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? primary_monitor(display) : nullptr;
  if (!monitor) return "no display monitor to place the main window on";

  set_default_icon(shell.config.default_icon);
  follow_desktop_colour_scheme(shell);
  create_web_context(shell);
  // Must be set before the page area is packed and before connect_page_recovery attaches its
  // signal to the view.
  shell.view = create_web_view(shell);
  enable_spell_checking_on_first_input(shell);
  connect_zoom(shell);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  shell.window = GTK_WINDOW(window);
  gtk_window_set_title(shell.window, record.title.c_str());
  gtk_window_set_decorated(shell.window, record.decorations);

  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(shell.window, accelerators);
  GtkWidget* menu_bar = build_menu_bar(shell, accelerators);
  // The window holds its own reference to the group by now, so the one from its creation can go.
  g_object_unref(accelerators);

  // The download notice lies over the foot of the page (or of the panel shown
  // in its place), so the page keeps its size while it shows.
  GtkWidget* page_area = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(page_area), GTK_WIDGET(shell.view), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(page_area), build_stopped_panel(shell), TRUE, TRUE, 0);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), page_area);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), build_download_notice(shell));

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), overlay, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  // Shows the contents but not the window, which is then sized and placed before it appears.
  gtk_widget_show_all(column);

  int menu_bar_height = 0;
  // Asked for only after the items are shown, since GTK containers leave hidden children out of
  // their size.
  gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_bar_height);
  size_and_place(shell.window, record, menu_bar_height, monitor);

  route_keys_to_page_first(shell.window);
  connect_closing(shell);
  // Connected before the first load, so that a web process ending during that load is noticed.
  connect_page_recovery(shell);

  if (!shell.hooks.automation) load_start_page(shell);
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  if (record.visible) gtk_window_present(shell.window);
  return std::nullopt;
}

}  // namespace nolvi
