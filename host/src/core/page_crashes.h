// When the page's web process ends without the host ending it (a crash, or
// the memory limit), the page is loaded again and offers the drafts it kept;
// a page that keeps ending is left stopped rather than loaded in a loop.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace nolvi {

enum class PageProcessEnd { crashed, exceeded_memory_limit, ended_by_host };

enum class PageRecovery {
  none,    // the host ended it on purpose
  reload,  // load the page again
  stop,    // show that the page keeps stopping, and load it only when asked
};

class PageCrashes {
 public:
  using Clock = std::chrono::steady_clock;
  // This many unexpected ends within kWithin stop the page.
  static constexpr int kEndsToStop = 3;
  static constexpr std::chrono::seconds kWithin{60};

  PageRecovery ended(PageProcessEnd how, Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_ends_;
};

// What the window shows in place of a stopped page.
struct StoppedPageMessage {
  std::string heading;
  std::string detail;
  std::string try_again;  // the button's label, with a "_" before its mnemonic
};

StoppedPageMessage stopped_page_message(std::string_view app_name);

// Where the page is loaded again after its process ended unexpectedly: the start
// address with a mark the page reads, so that it says what happened and brings
// back the documents the user had at once, rather than offering their drafts.
std::string restarted_page_address(std::string_view start_address);

}  // namespace nolvi
