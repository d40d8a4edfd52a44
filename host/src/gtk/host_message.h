// The host's own modal message over the main window, e.g. for a failed download.
#pragma once

#include <string>

#include "shell.h"

namespace nolvi {

void show_host_message(Shell& shell, const std::string& title, const std::string& text);

}  // namespace nolvi
