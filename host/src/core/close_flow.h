// Closing the window or quitting with unsaved documents: what the host asks the
// page, what it asks the user, and what each answer does. The shell carries out
// each step and reports back what came of it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi {

// How long the page has to answer a question before it counts as not answering.
inline constexpr std::chrono::seconds kPageAnswerTime{5};

enum class PageState {
  running,
  unresponsive,  // WebKit finds its process hung
  stopped,       // its process ended and no page was loaded again
};

enum class CloseStep {
  nothing,             // stay open, or a close already under way goes on
  ask_page,            // call the page's hostUnsavedDocuments, within kPageAnswerTime
  ask_about_unsaved,   // the question that names unsaved_documents()
  ask_close_anyway,    // the plain question, when the page could not say
  discard_drafts,      // call the page's hostDiscardDrafts, within kPageAnswerTime
  close_through_page,  // the view's own close, which a page may still refuse in beforeunload
  close_now,           // the window goes without the page: it cannot answer
};

enum class CloseAnswer { cancel, close_without_saving, keep_drafts_and_close, close_anyway };

// What the page said when asked for its unsaved documents.
struct UnsavedReply {
  // False for an older page without hostUnsavedDocuments: it still asks in
  // its beforeunload, if at all.
  bool page_can_tell = true;
  std::vector<std::string> names;
};

class CloseFlow {
 public:
  // The user closes the window or quits.
  CloseStep requested(PageState page);
  CloseStep page_replied(const UnsavedReply& reply);
  // No reply in time, or the call failed (the page threw, hangs or crashed).
  CloseStep page_silent();
  CloseStep answered(CloseAnswer answer);
  // hostDiscardDrafts has settled, or its time ran out (the drafts then stay).
  CloseStep drafts_discarded();

  const std::vector<std::string>& unsaved_documents() const { return unsaved_; }

 private:
  enum class Stage { idle, asking_page, asking_about_unsaved, asking_close_anyway, discarding };
  Stage stage_ = Stage::idle;
  std::vector<std::string> unsaved_;
};

struct QuestionButton {
  std::string label;  // with a "_" before its mnemonic
  CloseAnswer answer;
  bool destructive = false;
};

// A question over the window; Escape, closing it and the default answer all cancel.
struct CloseQuestion {
  std::string title;
  std::string heading;
  std::string detail;
  std::vector<QuestionButton> buttons;  // in the order shown
};

// The question naming the unsaved documents (a long list is cut short).
CloseQuestion unsaved_documents_question(std::string_view app_name,
                                         const std::vector<std::string>& names);

// The question asked when the page cannot say what is unsaved.
CloseQuestion close_anyway_question(std::string_view app_name);

// A document name as one line of a question: valid UTF-8, no control
// characters, and at most kLongestShownName characters.
inline constexpr std::size_t kLongestShownName = 80;
std::string shown_name(std::string_view name);

}  // namespace nolvi
