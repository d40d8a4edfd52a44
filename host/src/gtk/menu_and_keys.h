// The application menu and its shortcuts, which act only on key presses that
// the page has seen and not cancelled.
#pragma once

#include "shell.h"

namespace nolvi {

GtkWidget* build_menu_bar(Shell& shell, GtkAccelGroup* accelerators);

// Offers every key press to the focused page first; the menu's shortcuts and
// mnemonics get only the presses it leaves alone.
void route_keys_to_page_first(GtkWindow* window);

}  // namespace nolvi
