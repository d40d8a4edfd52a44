// The page's alert, confirm and prompt, and the question before it is left,
// as dialogs of the application's own, titled with its name.
#pragma once

#include "shell.h"

namespace nolvi {

void connect_script_dialogs(Shell& shell, WebKitWebView* view);

}  // namespace nolvi
