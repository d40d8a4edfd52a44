// Which addresses the web view may navigate to.
#pragma once

#include <string_view>

namespace nolvi {

// The page's own addresses, in-memory objects (saving goes through a blob: link
// with a download name) and the empty document a fresh view starts on. Anything
// else would either leave the offline page or replace the documents in it.
bool navigation_allowed(std::string_view uri, std::string_view origin);

}  // namespace nolvi
