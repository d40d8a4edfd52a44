/*
 * Decides from the address text, the frame and the load state whether a navigation may go ahead.
 */
#include "navigation_policy.h"

namespace nolvi {
namespace {

bool is_page_address(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  // "nolvi://localhost.evil" shares the prefix but is another host.
  const std::string_view rest = uri.substr(origin.size());
  // After the origin, "/index.html" or "#top" passes, while ":8080" is refused as a different
  // origin.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_object_address(std::string_view uri) { return uri.starts_with("blob:"); }

}  // namespace

bool navigation_allowed(const Navigation& navigation, std::string_view origin) {
  const std::string_view uri = navigation.uri;
  // The host's own loads skip this branch but must still pass the address list below.
  if (navigation.main_frame && navigation.page_loaded && !navigation.started_by_host) {
    return is_object_address(uri);
  }
  return is_page_address(uri, origin) || is_object_address(uri) || uri == "about:blank" ||
         uri == "about:srcdoc";
}

}  // namespace nolvi
