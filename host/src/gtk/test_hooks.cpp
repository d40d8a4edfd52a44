#include "test_hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace nolvi {
namespace {

constexpr const char* kChooserVariable = "NOLVI_TEST_CHOOSER";
constexpr const char* kEventsVariable = "NOLVI_TEST_EVENTS";
// Set by WebKitWebDriver for the browser it starts.
constexpr const char* kDriverVariable = "WEBKIT_INSPECTOR_SERVER";

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// One write of the whole line with O_APPEND: a test reading the file never sees
// half an event, and nothing waits in a buffer if the process dies.
void append_line(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

std::string event_json_line(const ShellEvent& event) {
  std::string line = "{\"event\":";
  append_json_string(line, event.name);
  for (const auto& [key, value] : event.fields) {
    line += ',';
    append_json_string(line, key);
    line += ':';
    if (const auto* text = std::get_if<std::string>(&value)) {
      append_json_string(line, *text);
    } else {
      line += std::get<bool>(value) ? "true" : "false";
    }
  }
  line += "}\n";
  return line;
}

ChooserAnswer take_chooser_answer(const std::string& file) {
  ChooserAnswer paths;
  std::ifstream in(file);
  if (!in) return paths;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
  }
  in.close();
  std::remove(file.c_str());
  if (paths.size() == 1 && paths.front() == "cancel") paths.clear();
  return paths;
}

ShellHooks test_hooks_from_environment() {
  ShellHooks hooks;
  // Started by a test without the driver, the program runs as shipped (it
  // loads its page, and its file chooser is its own, which WebKit keeps from
  // the host under automation), so the hooks can be driven by real input.
  hooks.automation = std::getenv(kDriverVariable) != nullptr;
  if (const char* chooser = std::getenv(kChooserVariable); chooser && *chooser) {
    hooks.answer_file_chooser = [file = std::string(chooser)] { return take_chooser_answer(file); };
  }
  if (const char* events = std::getenv(kEventsVariable); events && *events) {
    hooks.record_event = [file = std::string(events)](const ShellEvent& event) {
      append_line(file, event_json_line(event));
    };
  }
  return hooks;
}

}  // namespace nolvi
