// The host's entry: start-up, the event loop and the main window.
#pragma once

#include "shell_hooks.h"

namespace nolvi {

// Runs the application on the calling (main) thread and ends the process.
[[noreturn]] void run();

// The same, with test hooks; only the automation entry point passes any.
[[noreturn]] void run(ShellHooks hooks);

}  // namespace nolvi
