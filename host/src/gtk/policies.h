// What the web view may do on its own: where it navigates, whether it opens
// windows, what it downloads, what its context menu offers, and drops.
#pragma once

#include "shell.h"

namespace nolvi {

void connect_policies(Shell& shell, WebKitWebView* view);

}  // namespace nolvi
