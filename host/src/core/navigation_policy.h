// Which navigations the web view may make.
#pragma once

#include <string_view>

namespace nolvi {

struct Navigation {
  std::string_view uri;
  bool main_frame = true;
  // The page's first main-frame load has committed: the workspace is running.
  bool page_loaded = false;
  // The host itself asked for this load (the start page, loaded afresh).
  bool started_by_host = false;
};

// Before the page has loaded, and in sub-frames: the page's own addresses,
// in-memory objects and the empty documents a fresh view or frame starts on.
// Anything else would leave the offline page.
//
// Once the page has loaded, the workspace never navigates itself: a main-frame
// navigation would replace the page and drop every open document, so only the
// host's own loads of the page's addresses and blob: addresses (saving goes
// through a blob: link with a download name; the response policy saves a blob:
// shown in place of the page) are allowed.
bool navigation_allowed(const Navigation& navigation, std::string_view origin);

}  // namespace nolvi
