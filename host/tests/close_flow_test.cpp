/*
 * Drives the close decision as a plain state machine, without a window or a page: events go in,
 * and the step the host should take next comes out. Small builders wrap the CloseFlow calls as
 * Events, so that a table can spell out whole conversations as pairs of event and expected step.
 * The remaining tests cover the unsaved names the flow keeps, the wording and buttons of the two
 * questions, and the cleaning of names for display.
 */
#include "close_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nolvi {
namespace {

using Event = std::function<CloseStep(CloseFlow&)>;

// The builders with parameters capture them by value, because the returned Event runs after the
// builder has returned.
Event request(PageState page) {
  return [=](CloseFlow& flow) { return flow.requested(page); };
}
Event reply(std::vector<std::string> names) {
  return [=](CloseFlow& flow) { return flow.page_replied({.names = names}); };
}
Event older_page_reply() {
  // The empty list does not mean that nothing is unsaved: page_can_tell = false marks a page that
  // cannot report it. The flow still closes through the page.
  return [](CloseFlow& flow) { return flow.page_replied({.page_can_tell = false, .names = {}}); };
}
Event silent() {
  return [](CloseFlow& flow) { return flow.page_silent(); };
}
Event answer(CloseAnswer answer) {
  return [=](CloseFlow& flow) { return flow.answered(answer); };
}
Event discarded() {
  return [](CloseFlow& flow) { return flow.drafts_discarded(); };
}

TEST(CloseFlow, EachReplyAndAnswerLeadsToItsStep) {
  using enum CloseStep;
  const auto running = request(PageState::running);
  struct Case {
    std::string_view what;
    std::vector<std::pair<Event, CloseStep>> script;
  };
  // Order matters within a script, since a step depends on what the flow is waiting for. A page
  // that replied in time is closed with close_through_page; a silent, unresponsive or stopped one
  // ends in close_now. Discarding takes two steps, and the window closes after drafts_discarded is
  // reported. Cancelling returns the flow to its start, which the scripts show by requesting again
  // and expecting ask_page.
  const Case cases[] = {
      {"nothing unsaved: closes at once", {{running, ask_page}, {reply({}), close_through_page}}},
      {"an older page: closes as it always did",
       {{running, ask_page}, {older_page_reply(), close_through_page}}},
      {"cancelled: stays open, and the next close asks again",
       {{running, ask_page},
        {reply({"a.txt"}), ask_about_unsaved},
        {answer(CloseAnswer::cancel), nothing},
        {running, ask_page}}},
      {"close without saving: the drafts go, then the window",
       {{running, ask_page},
        {reply({"a.txt"}), ask_about_unsaved},
        {answer(CloseAnswer::close_without_saving), discard_drafts},
        {discarded(), close_through_page}}},
      {"keep drafts and close",
       {{running, ask_page},
        {reply({"a.txt"}), ask_about_unsaved},
        {answer(CloseAnswer::keep_drafts_and_close), close_through_page}}},
      {"no reply in time: the plain question; a late reply changes nothing",
       {{running, ask_page},
        {silent(), ask_close_anyway},
        {reply({"a.txt"}), nothing},
        {answer(CloseAnswer::close_anyway), close_now}}},
      {"the plain question cancelled: stays open",
       {{running, ask_page},
        {silent(), ask_close_anyway},
        {answer(CloseAnswer::cancel), nothing},
        {running, ask_page}}},
      {"a page already found hung is not asked",
       {{request(PageState::unresponsive), ask_close_anyway},
        {answer(CloseAnswer::close_anyway), close_now}}},
      {"a stopped page: closes without it", {{request(PageState::stopped), close_now}}},
      {"closing again while asking starts nothing new",
       {{running, ask_page},
        {running, nothing},
        {reply({"a.txt"}), ask_about_unsaved},
        {running, nothing},
        {answer(CloseAnswer::keep_drafts_and_close), close_through_page}}},
      {"an answer the question did not offer cancels",
       {{running, ask_page},
        {reply({"a.txt"}), ask_about_unsaved},
        {answer(CloseAnswer::close_anyway), nothing},
        {running, ask_page},
        {silent(), ask_close_anyway},
        {answer(CloseAnswer::close_without_saving), nothing},
        {discarded(), nothing}}},
      {"stray reports while nothing is asked do nothing",
       {{reply({"a.txt"}), nothing},
        {silent(), nothing},
        {answer(CloseAnswer::keep_drafts_and_close), nothing},
        {discarded(), nothing}}},
  };
  for (const Case& c : cases) {
    // A fresh flow for each script keeps the state left by one from reaching the next.
    CloseFlow flow;
    for (std::size_t i = 0; i < c.script.size(); ++i) {
      EXPECT_EQ(c.script[i].first(flow), c.script[i].second) << c.what << ", event " << i;
    }
  }
}

TEST(CloseFlow, KeepsTheNamesThePageGave) {
  CloseFlow flow;
  // The request comes first because a reply that nothing asked for counts as a stray one.
  flow.requested(PageState::running);
  flow.page_replied({.names = {"a.txt", "Untitled 2"}});
  EXPECT_EQ(flow.unsaved_documents(), (std::vector<std::string>{"a.txt", "Untitled 2"}));
}

TEST(CloseQuestions, NameTheDocumentsAndOfferTheAnswers) {
  const CloseQuestion one = unsaved_documents_question("Morvane Nolvi", {"a.txt"});
  EXPECT_EQ(one.title, "Morvane Nolvi");
  EXPECT_EQ(one.heading, "Close with 1 unsaved document?");
  EXPECT_EQ(one.detail,
            "\u2022 a.txt\n\nIts changes are kept as a draft, which the next start offers to "
            "restore. Close Without Saving deletes the draft.");

  std::vector<std::string> names;
  // Twelve names exceed the list's limit of ten: doc10.txt is the last one shown, and the other
  // two become "and 2 more".
  for (int i = 1; i <= 12; ++i) names.push_back("doc" + std::to_string(i) + ".txt");
  const CloseQuestion many = unsaved_documents_question("Morvane Nolvi", names);
  EXPECT_EQ(many.heading, "Close with 12 unsaved documents?");
  EXPECT_NE(many.detail.find("\u2022 doc10.txt\nand 2 more\n\nTheir changes are kept as drafts"),
            std::string::npos)
      << many.detail;
  EXPECT_EQ(many.detail.find("doc11.txt"), std::string::npos);

  // Flattens the buttons to pairs so that one comparison checks labels, answers and order
  // together; the underscores are GTK mnemonics and part of the label.
  const auto answers = [](const CloseQuestion& question) {
    std::vector<std::pair<std::string, CloseAnswer>> out;
    for (const QuestionButton& button : question.buttons)
      out.emplace_back(button.label, button.answer);
    return out;
  };
  EXPECT_EQ(answers(one), (std::vector<std::pair<std::string, CloseAnswer>>{
                              {"Close _Without Saving", CloseAnswer::close_without_saving},
                              {"_Cancel", CloseAnswer::cancel},
                              {"_Keep Drafts and Close", CloseAnswer::keep_drafts_and_close}}));

  const CloseQuestion plain = close_anyway_question("Morvane Nolvi");
  EXPECT_EQ(plain.title, "Morvane Nolvi");
  EXPECT_EQ(plain.heading, "Close anyway?");
  EXPECT_NE(plain.detail.find("drafts written so far are kept"), std::string::npos);
  EXPECT_EQ(answers(plain),
            (std::vector<std::pair<std::string, CloseAnswer>>{
                {"_Cancel", CloseAnswer::cancel}, {"Close _Anyway", CloseAnswer::close_anyway}}));
}

TEST(ShownName, IsOneLineOfValidTextOfBoundedLength) {
  const std::string sun = "\xE6\x97\xA5";
  std::string suns;
  // 81 characters of 3 bytes, 243 bytes in all, show that the limit of 80 counts characters and
  // not bytes: the result keeps 240 bytes and adds an ellipsis.
  for (int i = 0; i < 81; ++i) suns += sun;
  struct Case {
    std::string input;
    std::string expected;
  };
  // Control characters and the Unicode line and paragraph separators turn into spaces, and an
  // invalid byte into U+FFFD. Exactly 80 characters pass untouched. The literal is split after
  // \x7f because the hex escape would otherwise swallow the "be" that follows.
  const Case cases[] = {
      {"r\xC3\xA9sum\xC3\xA9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},
      {"two\nlines\tand\x7f"
       "bell\x07",
       "two lines and bell "},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep par "},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {std::string(80, 'a'), std::string(80, 'a')},
      {std::string(81, 'a'), std::string(80, 'a') + "\u2026"},
      {suns, suns.substr(0, 80 * sun.size()) + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_name(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace nolvi
