/*
 * Each event method of the close dialogue checks the current stage, moves it on and returns the
 * one step the shell carries out next. The shell's report of that step comes back as the next
 * event, so a close runs from the request through the page's reply and the user's answer to the
 * final step. An event that does not fit the stage changes nothing and yields nothing, which makes
 * late or repeated reports harmless. The free functions build the wording and buttons of the two
 * questions, whose answers feed back into the flow.
 */
#include "close_flow.h"

#include <cstdint>
#include <span>

#include "utf8_repair.h"

namespace nolvi {
namespace {

// More names than this are summed up as "and N more".
constexpr std::size_t kMostNamesListed = 10;

// UTF-8 continuation bytes have the form 10xxxxxx, so counting the bytes that fail this test
// counts characters.
bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

CloseStep CloseFlow::requested(PageState page) {
  // A question open or a call under way already handles this close.
  if (stage_ != Stage::idle) return CloseStep::nothing;
  switch (page) {
    case PageState::running:
      stage_ = Stage::asking_page;
      return CloseStep::ask_page;
    case PageState::unresponsive:
      stage_ = Stage::asking_close_anyway;
      return CloseStep::ask_close_anyway;
    // The stage stays idle here, since no report is awaited.
    case PageState::stopped:
      // The drafts it wrote are all there is; nothing can be asked of it.
      return CloseStep::close_now;
  }
  // Reached only by a value outside the enumerators; the window then stays open.
  return CloseStep::nothing;
}

CloseStep CloseFlow::page_replied(const UnsavedReply& reply) {
  if (stage_ != Stage::asking_page) return CloseStep::nothing;  // too late: already asked plainly
  // The stage returns to idle before the page's own close, so if the page refuses in beforeunload,
  // a later request starts afresh.
  if (!reply.page_can_tell || reply.names.empty()) {
    stage_ = Stage::idle;
    return CloseStep::close_through_page;
  }
  // Stored before the step is returned, so the names are ready when the shell builds the question.
  // They stay until another such reply replaces them.
  unsaved_ = reply.names;
  stage_ = Stage::asking_about_unsaved;
  return CloseStep::ask_about_unsaved;
}

// Counts only while the reply is awaited: a timeout that fires after the reply finds another stage
// and does nothing.
CloseStep CloseFlow::page_silent() {
  if (stage_ != Stage::asking_page) return CloseStep::nothing;
  stage_ = Stage::asking_close_anyway;
  return CloseStep::ask_close_anyway;
}

CloseStep CloseFlow::answered(CloseAnswer answer) {
  // Kept aside because the stage is reset before the answer is judged; cancelling then needs no
  // branch of its own.
  const Stage asked = stage_;
  if (asked != Stage::asking_about_unsaved && asked != Stage::asking_close_anyway) {
    return CloseStep::nothing;
  }
  stage_ = Stage::idle;
  // Only the answers the question offered count; anything else cancels.
  if (asked == Stage::asking_about_unsaved) {
    if (answer == CloseAnswer::close_without_saving) {
      // Holding this stage makes further close requests do nothing until drafts_discarded is
      // reported.
      stage_ = Stage::discarding;
      return CloseStep::discard_drafts;
    }
    if (answer == CloseAnswer::keep_drafts_and_close) return CloseStep::close_through_page;
  } else if (answer == CloseAnswer::close_anyway) {
    return CloseStep::close_now;
  }
  return CloseStep::nothing;
}

// Success and timeout both arrive here and both go on to close, so a failed discard does not keep
// the window open.
CloseStep CloseFlow::drafts_discarded() {
  if (stage_ != Stage::discarding) return CloseStep::nothing;
  stage_ = Stage::idle;
  return CloseStep::close_through_page;
}

std::string shown_name(std::string_view name) {
  const std::string valid = repair_utf8(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    // Only a character's first byte raises the count, so the cut falls between characters. A name
    // of exactly 80 characters passes whole; the first byte of an 81st adds the ellipsis and
    // stops.
    if (!continues_character(valid[i]) && ++characters > kLongestShownName) {
      shown += "\u2026";
      break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      shown += ' ';
    } else if (byte == 0xE2 && i + 2 < valid.size() && valid[i + 1] == '\x80' &&
               (valid[i + 2] == '\xA8' || valid[i + 2] == '\xA9')) {
      shown += ' ';  // U+2028 and U+2029 would break the line
      // Skips two bytes, and the loop's own step the third, so one separator becomes one space.
      i += 2;
    } else {
      shown += valid[i];
    }
  }
  return shown;
}

CloseQuestion unsaved_documents_question(std::string_view app_name,
                                         const std::vector<std::string>& names) {
  const bool one = names.size() == 1;
  CloseQuestion question;
  question.title = app_name;
  question.heading =
      "Close with " + std::to_string(names.size()) + " unsaved document" + (one ? "" : "s") + "?";
  // Twelve names give ten bullets and "and 2 more"; exactly ten give no such line.
  for (std::size_t i = 0; i < names.size() && i < kMostNamesListed; ++i) {
    question.detail += "\u2022 " + shown_name(names[i]) + "\n";
  }
  if (names.size() > kMostNamesListed) {
    question.detail += "and " + std::to_string(names.size() - kMostNamesListed) + " more\n";
  }
  question.detail += one ? "\nIts changes are kept as a draft, which the next start offers to "
                           "restore. Close Without Saving deletes the draft."
                         : "\nTheir changes are kept as drafts, which the next start offers to "
                           "restore. Close Without Saving deletes the drafts.";
  question.buttons = {
      {"Close _Without Saving", CloseAnswer::close_without_saving, true},
      {"_Cancel", CloseAnswer::cancel},
      {"_Keep Drafts and Close", CloseAnswer::keep_drafts_and_close},
  };
  return question;
}

CloseQuestion close_anyway_question(std::string_view app_name) {
  CloseQuestion question;
  question.title = app_name;
  question.heading = "Close anyway?";
  question.detail =
      "The page is not answering, so it cannot tell which documents have unsaved changes. "
      "The drafts written so far are kept, and the next start offers to restore them.";
  question.buttons = {
      {"_Cancel", CloseAnswer::cancel},
      {"Close _Anyway", CloseAnswer::close_anyway, true},
  };
  return question;
}

}  // namespace nolvi
