// Lets WebKitWebDriver drive the main window's web view (test builds only).
#pragma once

#include "shell.h"

namespace nolvi {

void allow_automation(Shell& shell);

}  // namespace nolvi
