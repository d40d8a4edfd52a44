// The web context: persistent per-user storage, the page scheme, spell checking,
// downloads and, in test builds, automation.
#pragma once

#include "shell.h"

namespace nolvi {

WebKitWebContext* create_web_context(Shell& shell);

// Spell checking starts once the user first types or clicks in the page.
void enable_spell_checking_on_first_input(Shell& shell);

}  // namespace nolvi
