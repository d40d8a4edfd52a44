// The notice over the foot of the page after a download was written: the name
// it was written under and its folder, with a button that shows the folder in
// the file manager. It goes by itself after a few seconds.
#pragma once

#include <string>

#include "shell.h"

namespace nolvi {

// The notice (hidden), to lie over the page.
GtkWidget* build_download_notice(Shell& shell);

// Shows the notice for `path`, the file as written.
void show_download_notice(Shell& shell, const std::string& path);

}  // namespace nolvi
