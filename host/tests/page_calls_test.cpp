/*
 * Checks how C++ strings become JavaScript source: json_string() on single values, then
 * download_finished_call(), which places such literals in a guarded call to the page.
 */
#include "page_calls.h"

#include <gtest/gtest.h>

namespace nolvi {
namespace {

TEST(JsonString, EscapesWhatWouldEndOrChangeTheLiteral) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"plain.txt", R"("plain.txt")"},
      {R"(a "quoted" \ name)", R"("a \"quoted\" \\ name")"},
      {"line\nbreak\ttab\x01", R"("line\u000abreak\u0009tab\u0001")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", R"("sep\u2028par\u2029")"},
      {"</script>", R"("</script>")"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.input), c.expected) << c.input;
}

TEST(DownloadFinishedCall, CallsThePageWithEveryField) {
  const DownloadOutcome outcome{.source = "blob:nolvi://localhost/1",
                                .written = true,
                                .file = "notes (1).txt",
                                .folder = "/home/u/Downloads",
                                .reason = ""};
  // The page sees "written" under the name "ok", and an empty reason is still sent, so the object
  // has the same five fields here as it would with a reason.
  EXPECT_EQ(download_finished_call(outcome),
            "if (typeof hostDownloadFinished === 'function') hostDownloadFinished({\"source\": "
            "\"blob:nolvi://localhost/1\", \"ok\": true, \"file\": \"notes (1).txt\", "
            "\"folder\": \"/home/u/Downloads\", \"reason\": \"\"});");
}

}  // namespace
}  // namespace nolvi
