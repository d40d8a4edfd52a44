#include "menu_and_keys.h"

#include "closing.h"
#include "menu_table.h"
#include "zoom.h"

namespace nolvi {
namespace {

void edit(Shell& shell, const char* command) {
  if (shell.view) webkit_web_view_execute_editing_command(shell.view, command);
}

void show_about(Shell& shell) {
  gtk_show_about_dialog(shell.window, "program-name", shell.config.package.product_name.c_str(),
                        "version", shell.config.package.version.c_str(), "comments",
                        shell.config.package.description.c_str(), "logo-icon-name",
                        shell.config.package.identifier.c_str(), nullptr);
}

void toggle_full_screen(Shell& shell) {
  // There is no GDK window before the widget is realised, and that counts as not full screen. The
  // state is read from GDK rather than kept in a flag, so a change made by the window manager is
  // respected too.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(shell.window));
  if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(shell.window);
  } else {
    gtk_window_fullscreen(shell.window);
  }
}

void run_on_page(Shell& shell, const PageOperation& operation) {
  // While the stopped panel is up there is no page to act on, so the operation is dropped, not
  // queued.
  if (!shell.view || shell.page_stopped) return;
  const std::string call = run_operation_call(operation);
  // The -1 marks the script as null-terminated. With no callback given, neither its result nor an
  // error it throws is reported here.
  webkit_web_view_evaluate_javascript(shell.view, call.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void run_on_host(Shell& shell, HostAction action) {
  switch (action) {
    case HostAction::quit:
      request_close(shell);
      break;
    case HostAction::cut:
      edit(shell, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case HostAction::copy:
      edit(shell, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case HostAction::paste:
      edit(shell, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case HostAction::zoom_in:
    case HostAction::zoom_out:
    case HostAction::zoom_reset:
      change_zoom(shell, action);
      break;
    case HostAction::full_screen:
      toggle_full_screen(shell);
      break;
    case HostAction::about:
      show_about(shell);
      break;
  }
}

// One is allocated for each item that can be activated and freed with its signal connection. It
// holds bare pointers, so the shell and the table row must outlive the menu.
struct ItemBinding {
  Shell* shell;
  const MenuItem* item;  // in the static menu table
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* binding = static_cast<const ItemBinding*>(data);
  Shell& shell = *binding->shell;
  if (const auto* operation = std::get_if<PageOperation>(&binding->item->effect)) {
    run_on_page(shell, *operation);
  } else {
    // std::get throws if the effect holds neither kind, so a new kind of effect needs a branch of
    // its own.
    run_on_host(shell, std::get<HostAction>(binding->item->effect));
  }
}

void add_accelerator(GtkWidget* item, GtkAccelGroup* accelerators, std::string_view accelerator,
                     GtkAccelFlags flags) {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  gtk_accelerator_parse(std::string(accelerator).c_str(), &key, &modifiers);
  // The parser leaves the key at 0 when it cannot read the text, and the item then simply has no
  // such shortcut. A text such as "<Control>s" gives the key s with the Control modifier.
  if (key != 0) gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, flags);
}

bool zooms(const MenuItem& item) {
  const auto* action = std::get_if<HostAction>(&item.effect);
  return action && (*action == HostAction::zoom_in || *action == HostAction::zoom_out ||
                    *action == HostAction::zoom_reset);
}

GtkWidget* build_item(Shell& shell, const MenuItem& row, GtkAccelGroup* accelerators) {
  if (row.separator()) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(std::string(row.label).c_str());
  if (!row.accelerator.empty()) {
    add_accelerator(item, accelerators, row.accelerator, GTK_ACCEL_VISIBLE);
  }
  // These work like the main shortcut, but without GTK_ACCEL_VISIBLE the label does not show them.
  for (const std::string_view other : row.other_accelerators) {
    add_accelerator(item, accelerators, other, static_cast<GtkAccelFlags>(0));
  }
  g_signal_connect_data(
      item, "activate", G_CALLBACK(on_item_activate), new ItemBinding{&shell, &row},
      [](gpointer binding, GClosure*) { delete static_cast<ItemBinding*>(binding); },
      static_cast<GConnectFlags>(0));
  return item;
}

// GTK's default order offers a key to the accelerators before the focused
// widget; here the page answers first. WebKit hands a press back to the
// window when the page did not cancel it, so it arrives here a second time and
// then reaches the accelerators. The window's own handler must never see it:
// it would offer the press to the web view once more, which takes it for a new
// one and sends it to the page again, round and round for as long as the app
// runs. So a press ends here, after the window's key bindings had their turn.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return TRUE;
}

}  // namespace

GtkWidget* build_menu_bar(Shell& shell, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Menu& menu : menu_bar()) {
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    for (const MenuItem& row : menu.items) {
      // Shortcuts are attached to their items, so leaving out the item removes its keys as well.
      if (zooms(row) && !shell.config.main_window().keyboard_zoom) continue;
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_item(shell, row, accelerators));
    }
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(std::string(menu.title).c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

void route_keys_to_page_first(GtkWindow* window) {
  // GTK runs a handler connected this way before the window's built-in one, which would try the
  // accelerators first.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace nolvi
