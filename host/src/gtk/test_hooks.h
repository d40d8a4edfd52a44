// The hooks of the test build, read from its environment. Under
// WebKitWebDriver it runs in automation mode; started directly, as shipped.
//   NOLVI_TEST_CHOOSER=<file>  answers every file-chooser request from <file>
//                              (one absolute path a line; missing or "cancel"
//                              cancels) and deletes it after use;
//   NOLVI_TEST_EVENTS=<file>   appends one JSON object a line for each event.
#pragma once

#include <string>

#include "shell_hooks.h"

namespace nolvi {

ShellHooks test_hooks_from_environment();

// One event as a single line of JSON, newline included.
std::string event_json_line(const ShellEvent& event);

// The chooser answer written in `file`, which is then deleted.
ChooserAnswer take_chooser_answer(const std::string& file);

}  // namespace nolvi
