#include "navigation_policy.h"

namespace nolvi {
namespace {

bool is_page_address(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  // "nolvi://localhost.evil" shares the prefix but is another host.
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

bool navigation_allowed(std::string_view uri, std::string_view origin) {
  return is_page_address(uri, origin) || uri.starts_with("blob:") || uri == "about:blank" ||
         uri == "about:srcdoc";
}

}  // namespace nolvi
