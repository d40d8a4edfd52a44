/*
 * Builds script source as text. json_string turns each outside string into a quoted literal, and
 * download_finished_call joins such literals into one guarded call.
 */
#include "page_calls.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "utf8_repair.h"

namespace nolvi {

std::string json_string(std::string_view text) {
  // Repair comes first, so the loop can copy bytes above 0x7F unchanged.
  const std::string valid = repair_utf8(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::string literal = "\"";
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    if (byte == '"' || byte == '\\') {
      literal.push_back('\\');
      literal.push_back(static_cast<char>(byte));
    } else if (byte < 0x20) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      literal += escape;
    } else if (byte == 0xE2 && i + 2 < valid.size() && valid[i + 1] == '\x80' &&
               (valid[i + 2] == '\xA8' || valid[i + 2] == '\xA9')) {
      // U+2028 and U+2029 end a line in older script grammars.
      literal += valid[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // The loop's own step passes the third byte.
      i += 2;
    } else {
      literal.push_back(static_cast<char>(byte));
    }
  }
  return literal + "\"";
}

// The typeof test avoids a ReferenceError in a page without the function. "ok" is a bare boolean,
// not a string.
std::string download_finished_call(const DownloadOutcome& outcome) {
  return "if (typeof hostDownloadFinished === 'function') hostDownloadFinished({\"source\": " +
         json_string(outcome.source) + ", \"ok\": " + (outcome.written ? "true" : "false") +
         ", \"file\": " + json_string(outcome.file) +
         ", \"folder\": " + json_string(outcome.folder) +
         ", \"reason\": " + json_string(outcome.reason) + "});";
}

}  // namespace nolvi
