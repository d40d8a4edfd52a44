// The window's own widgets (the menu bar, dialogs, the download notice) look
// like the page: dark, unless the desktop prefers light.
#pragma once

#include "shell.h"

namespace nolvi {

// Reads the desktop's light or dark preference (the settings portal, else
// GNOME's setting), applies it, and follows the portal's changes.
void follow_desktop_colour_scheme(Shell& shell);

// The view shows the page's background wherever the page has not drawn, as
// while a page loads again after its process ended.
void show_page_background(const Shell& shell, WebKitWebView* view);

}  // namespace nolvi
