// The web context: persistent per-user storage, the page scheme, spell checking,
// downloads and, in test builds, automation.
#pragma once

#include "shell.h"

namespace nolvi {

WebKitWebContext* create_web_context(Shell& shell);

}  // namespace nolvi
