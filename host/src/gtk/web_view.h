// The main window's web view and the services it asks the host for.
#pragma once

#include <string>

#include "shell.h"

namespace nolvi {

WebKitWebView* create_web_view(Shell& shell);

// Loads the start page into the view as the host's own load, which may replace
// a page that has loaded (the page itself never can).
void load_start_page(Shell& shell);
// The same for one of the page's addresses.
void load_page(Shell& shell, const std::string& address);

}  // namespace nolvi
