// The main window's web view and the services it asks the host for.
#pragma once

#include "shell.h"

namespace nolvi {

WebKitWebView* create_web_view(Shell& shell);

}  // namespace nolvi
