// The single window: the menu bar above the web view.
#pragma once

#include <optional>
#include <string>

#include "shell.h"

namespace nolvi {

// Creates, places and shows the main window, and opens the start page (not
// under automation: the driver navigates itself). The error text on failure.
std::optional<std::string> create_main_window(Shell& shell);

}  // namespace nolvi
