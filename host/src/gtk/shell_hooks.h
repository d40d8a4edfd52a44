// What a test build may change in the shell. The shipped program passes an empty
// ShellHooks: no automation, real dialogs, nothing recorded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nolvi {

// One thing the host did that a test needs to see, e.g. a download that failed.
struct ShellEvent {
  using Value = std::variant<std::string, bool>;
  std::string name;
  std::vector<std::pair<std::string, Value>> fields;  // in the order written
};

// The files picked for one file-chooser request; empty means cancelled.
using ChooserAnswer = std::vector<std::string>;

struct ShellHooks {
  // The web view is handed to WebKitWebDriver instead of loading the start page.
  // The driver then loads the start page itself, afresh for each test, and such
  // loads are let through as the host's own would be.
  bool automation = false;
  // Answers file-chooser requests in place of the dialog when set.
  std::function<ChooserAnswer()> answer_file_chooser;
  // Sees every event the host reports; may be empty.
  std::function<void(const ShellEvent&)> record_event;

  void record(const ShellEvent& event) const {
    if (record_event) record_event(event);
  }
};

}  // namespace nolvi
