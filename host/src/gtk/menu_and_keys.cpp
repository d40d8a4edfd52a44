#include "menu_and_keys.h"

#include <vector>

#include "closing.h"

namespace nolvi {
namespace {

using MenuAction = void (*)(Shell&);

// One row of a submenu; a row without a label is a separator.
struct MenuItemSpec {
  const char* label = nullptr;  // with GTK's "_" mnemonic marks
  guint key = 0;                // 0: no shortcut
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  MenuAction action = nullptr;
};

struct SubmenuSpec {
  const char* title;
  std::vector<MenuItemSpec> items;
};

constexpr GdkModifierType kCtrl = GDK_CONTROL_MASK;
constexpr GdkModifierType kShiftCtrl = static_cast<GdkModifierType>(GDK_SHIFT_MASK | kCtrl);
constexpr MenuItemSpec kSeparator{};

void edit(Shell& shell, const char* command) {
  if (shell.view) webkit_web_view_execute_editing_command(shell.view, command);
}

void show_about(Shell& shell) {
  gtk_show_about_dialog(shell.window, "program-name", shell.config.package.product_name.c_str(),
                        "version", shell.config.package.version.c_str(), "comments",
                        shell.config.package.description.c_str(), nullptr);
}

void toggle_full_screen(Shell& shell) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(shell.window));
  if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(shell.window);
  } else {
    gtk_window_fullscreen(shell.window);
  }
}

void toggle_maximised(Shell& shell) {
  if (gtk_window_is_maximized(shell.window)) {
    gtk_window_unmaximize(shell.window);
  } else {
    gtk_window_maximize(shell.window);
  }
}

const std::vector<SubmenuSpec> kMenus = {
    {"_Morvane Nolvi",
     {
         {"_About Morvane Nolvi", 0, {}, show_about},
         kSeparator,
         {"_Quit Morvane Nolvi", GDK_KEY_q, kCtrl, request_close},
     }},
    {"_File",
     {
         {"C_lose Window", GDK_KEY_w, kCtrl, request_close},
     }},
    {"_Edit",
     {
         {"_Undo", GDK_KEY_z, kCtrl, [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_UNDO); }},
         {"_Redo", GDK_KEY_z, kShiftCtrl, [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_REDO); }},
         kSeparator,
         {"Cu_t", GDK_KEY_x, kCtrl, [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_CUT); }},
         {"_Copy", GDK_KEY_c, kCtrl, [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_COPY); }},
         {"_Paste", GDK_KEY_v, kCtrl, [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_PASTE); }},
         {"Select _All", GDK_KEY_a, kCtrl,
          [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
     }},
    {"_View",
     {
         {"Toggle _Full Screen", GDK_KEY_F11, {}, toggle_full_screen},
     }},
    {"_Window",
     {
         {"Mi_nimize", GDK_KEY_m, kCtrl, [](Shell& s) { gtk_window_iconify(s.window); }},
         {"_Zoom", 0, {}, toggle_maximised},
         kSeparator,
         {"C_lose Window", GDK_KEY_w, kCtrl, request_close},
     }},
    {"_Help",
     {
         {"_About Morvane Nolvi", 0, {}, show_about},
     }},
};

struct ItemBinding {
  Shell* shell;
  MenuAction action;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* binding = static_cast<const ItemBinding*>(data);
  binding->action(*binding->shell);
}

GtkWidget* build_item(Shell& shell, const MenuItemSpec& row, GtkAccelGroup* accelerators) {
  if (!row.label) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(row.label);
  if (row.key != 0) {
    gtk_widget_add_accelerator(item, "activate", accelerators, row.key, row.modifiers,
                               GTK_ACCEL_VISIBLE);
  }
  g_signal_connect_data(
      item, "activate", G_CALLBACK(on_item_activate), new ItemBinding{&shell, row.action},
      [](gpointer binding, GClosure*) { delete static_cast<ItemBinding*>(binding); },
      static_cast<GConnectFlags>(0));
  return item;
}

// GTK's default order offers a key to the accelerators before the focused
// widget; here the page answers first. WebKit hands a press back to the
// window when the page did not cancel it, so it arrives here a second time and
// then reaches the accelerators.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  return gtk_window_activate_key(window, event);
}

}  // namespace

GtkWidget* build_menu_bar(Shell& shell, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const SubmenuSpec& submenu_spec : kMenus) {
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    for (const MenuItemSpec& item_spec : submenu_spec.items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_item(shell, item_spec, accelerators));
    }
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(submenu_spec.title);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

void route_keys_to_page_first(GtkWindow* window) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace nolvi
