#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace nolvi {
namespace {

constexpr std::string_view kOrigin = "nolvi://localhost";

TEST(NavigationPolicy, AddressesOutsideThePageAreNeverAllowed) {
  const std::string_view elsewhere[] = {
      "nolvi://localhost.example.com/",
      "nolvi://other/",
      "https://example.com/",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "data:text/html,<p>x</p>",
      "",
  };
  for (const std::string_view uri : elsewhere) {
    for (const int flags : {0, 1, 2, 3, 4, 5, 6, 7}) {
      const Navigation navigation{.uri = uri,
                                  .main_frame = (flags & 1) != 0,
                                  .page_loaded = (flags & 2) != 0,
                                  .started_by_host = (flags & 4) != 0};
      EXPECT_FALSE(navigation_allowed(navigation, kOrigin)) << uri << " flags " << flags;
    }
  }
}

TEST(NavigationPolicy, OnceThePageHasLoadedOnlyTheHostReplacesIt) {
  struct Case {
    Navigation navigation;
    bool allowed;
  };
  const Case cases[] = {
      // The start page loading: its own addresses and a fresh view's blank document.
      {{.uri = "nolvi://localhost", .page_loaded = false}, true},
      {{.uri = "nolvi://localhost/index.html?x=1", .page_loaded = false}, true},
      {{.uri = "about:blank", .page_loaded = false}, true},
      // Loaded: the page cannot replace itself, even with its own address or a
      // fragment of it, nor blank itself out; blob: addresses become downloads.
      {{.uri = "nolvi://localhost", .page_loaded = true}, false},
      {{.uri = "nolvi://localhost/?x", .page_loaded = true}, false},
      {{.uri = "nolvi://localhost#top", .page_loaded = true}, false},
      {{.uri = "about:blank", .page_loaded = true}, false},
      {{.uri = "blob:nolvi://localhost/5f0c", .page_loaded = true}, true},
      // The host loading the page again.
      {{.uri = "nolvi://localhost", .page_loaded = true, .started_by_host = true}, true},
      // Frames inside the page keep to the page's addresses and empty documents.
      {{.uri = "about:srcdoc", .main_frame = false, .page_loaded = true}, true},
      {{.uri = "about:blank", .main_frame = false, .page_loaded = true}, true},
      {{.uri = "nolvi://localhost/frame", .main_frame = false, .page_loaded = true}, true},
      {{.uri = "blob:nolvi://localhost/5f0c", .main_frame = false, .page_loaded = true}, true},
  };
  for (const Case& c : cases) {
    const Navigation& n = c.navigation;
    EXPECT_EQ(navigation_allowed(n, kOrigin), c.allowed)
        << n.uri << " main_frame " << n.main_frame << " page_loaded " << n.page_loaded
        << " started_by_host " << n.started_by_host;
  }
}

}  // namespace
}  // namespace nolvi
