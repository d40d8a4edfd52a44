// The open panel behind the page's file inputs.
#pragma once

#include "shell.h"

namespace nolvi {

void connect_file_chooser(Shell& shell, WebKitWebView* view);

}  // namespace nolvi
