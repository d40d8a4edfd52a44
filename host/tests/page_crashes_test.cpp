/*
 * Pins down how a page is recovered when its process ends, along with the text and address that go
 * with it. The first test replays timed ends through a crash counter and checks the decision after
 * each one. The other two check the wording shown for a stopped page and the marked address for a
 * restarted one.
 */
#include "page_crashes.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace nolvi {
namespace {

TEST(PageCrashes, ReloadsUntilTheThirdUnexpectedEndWithinAMinute) {
  using enum PageProcessEnd;
  using enum PageRecovery;
  struct End {
    PageProcessEnd how;
    // Offset from the start of the case, not the gap since the previous end.
    int second;
    PageRecovery expected;
  };
  struct Case {
    std::string_view what;
    std::vector<End> ends;
  };
  // The window excludes its far edge: with ends at 0, 30 and 60, the first is exactly 60 seconds
  // old and has dropped out, so two count and the page reloads; at 89 the end at 30 is 59 seconds
  // old, making three. A stop doesn't clear the history: at 69 the ends at 10 and 59 still count.
  const Case cases[] = {
      {"three crashes in a minute stop the page, and so does a fourth",
       {{crashed, 0, reload}, {crashed, 10, reload}, {crashed, 59, stop}, {crashed, 69, stop}}},
      {"the memory limit counts as a crash",
       {{exceeded_memory_limit, 0, reload},
        {crashed, 1, reload},
        {exceeded_memory_limit, 2, stop}}},
      {"an end older than a minute no longer counts",
       {{crashed, 0, reload}, {crashed, 30, reload}, {crashed, 60, reload}, {crashed, 89, stop}}},
      {"after a quiet minute the page is reloaded again",
       {{crashed, 0, reload}, {crashed, 1, reload}, {crashed, 2, stop}, {crashed, 200, reload}}},
      {"ends the host asked for are neither acted on nor counted",
       {{ended_by_host, 0, none},
        {crashed, 1, reload},
        {ended_by_host, 2, none},
        {crashed, 3, reload},
        {ended_by_host, 4, none},
        {crashed, 5, stop}}},
  };
  // Times are passed in, so a case spanning 200 seconds runs without waiting.
  const PageCrashes::Clock::time_point start{};
  for (const Case& c : cases) {
    // A new counter for each case, since earlier ends affect later answers.
    PageCrashes crashes;
    for (const End& end : c.ends) {
      EXPECT_EQ(crashes.ended(end.how, start + std::chrono::seconds(end.second)), end.expected)
          << c.what << ", at second " << end.second;
    }
  }
}

TEST(StoppedPageMessage, SaysThePageKeepsStoppingAndTheWorkIsKept) {
  const StoppedPageMessage message = stopped_page_message("Morvane Nolvi");
  EXPECT_EQ(message.heading, "The page keeps stopping");
  // Must agree with the limit the first test checks.
  EXPECT_NE(message.detail.find("3 times within a minute"), std::string::npos);
  EXPECT_NE(message.detail.find("unsaved work is kept as drafts"), std::string::npos);
  EXPECT_NE(message.detail.find("next start of Morvane Nolvi"), std::string::npos);
  EXPECT_EQ(message.try_again, "_Try Again");
}

TEST(RestartedPageAddress, MarksTheStartAddressOnce) {
  // An existing fragment is replaced, not extended, so "#top" is lost and marking a marked address
  // changes nothing.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"nolvi://localhost", "nolvi://localhost#restarted"},
      {"nolvi://localhost/index.html", "nolvi://localhost/index.html#restarted"},
      {"nolvi://localhost/#top", "nolvi://localhost/#restarted"},
      {"nolvi://localhost#restarted", "nolvi://localhost#restarted"},
  };
  for (const auto& [start, expected] : cases) {
    EXPECT_EQ(restarted_page_address(start), expected) << start;
  }
}

}  // namespace
}  // namespace nolvi
