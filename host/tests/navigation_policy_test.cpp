#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace nolvi {
namespace {

TEST(NavigationPolicy, OnlyThePagesOwnAddressesAndDownloadsAreAllowed) {
  struct Case {
    std::string_view uri;
    bool allowed;
  };
  const Case cases[] = {
      {"nolvi://localhost", true},
      {"nolvi://localhost/", true},
      {"nolvi://localhost/index.html?x=1", true},
      {"nolvi://localhost#top", true},
      {"blob:nolvi://localhost/5f0c", true},
      {"about:blank", true},
      {"nolvi://localhost.example.com/", false},
      {"nolvi://other/", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_allowed(c.uri, "nolvi://localhost"), c.allowed) << c.uri;
  }
}

}  // namespace
}  // namespace nolvi
