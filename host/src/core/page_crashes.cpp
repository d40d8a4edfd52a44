/*
 * Counts unexpected ends of the page's process in a sliding window to choose between reloading and
 * stopping, and builds the message and address used afterwards.
 */
#include "page_crashes.h"

namespace nolvi {

PageRecovery PageCrashes::ended(PageProcessEnd how, Clock::time_point now) {
  // Returns before the list is touched, so an end by the host neither counts nor clears earlier
  // ones.
  if (how == PageProcessEnd::ended_by_host) return PageRecovery::none;
  while (!recent_ends_.empty() && now - recent_ends_.front() >= kWithin) recent_ends_.pop_front();
  // Ends at 0, 30 and 59 seconds stop the page; a third at 60 would reload, the first having
  // expired. Stopping does not clear the list.
  recent_ends_.push_back(now);
  if (recent_ends_.size() >= static_cast<std::size_t>(kEndsToStop)) return PageRecovery::stop;
  return PageRecovery::reload;
}

StoppedPageMessage stopped_page_message(std::string_view app_name) {
  return {
      .heading = "The page keeps stopping",
      .detail = "It stopped unexpectedly " + std::to_string(PageCrashes::kEndsToStop) +
                " times within a minute, so it was not started again. Your unsaved work is "
                "kept as drafts: the page offers to restore them when it starts again, "
                "whether you try again now or at the next start of " +
                std::string(app_name) + ".",
      .try_again = "_Try Again",
  };
}

std::string restarted_page_address(std::string_view start_address) {
  constexpr std::string_view kRestartedMark = "#restarted";
  // A start address that names a place in the page already gives it up.
  return std::string(start_address.substr(0, start_address.find('#'))) +
         std::string(kRestartedMark);
}

}  // namespace nolvi
