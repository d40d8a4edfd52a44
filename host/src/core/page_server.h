// Answers every request of the web view on the application-private scheme.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_table.h"

namespace nolvi {

struct PageResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order added
  std::vector<std::uint8_t> body;
};

struct PageServerSettings {
  std::string origin;  // "<scheme>://localhost"
  // Directives of the page's content security policy, without script sources;
  // empty means the page is sent without a policy. A script-src directive listing
  // 'self' and the served file's hashes (or 'none' without any) is appended, so only
  // its own inline script elements and the page's files run: no inline event
  // handler, eval or other script.
  std::string content_security_policy;
};

PageResponse serve_page_request(const PageTable& table, const PageServerSettings& settings,
                                std::string_view uri);

// The Content-Type for a body served under `requested_path` (HTML sniffing first,
// then the extension table).
std::string_view content_type_for(std::string_view requested_path,
                                  std::span<const std::uint8_t> body);

}  // namespace nolvi
