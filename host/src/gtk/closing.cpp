/*
 * Carries out the closing of the main window as a chain of steps. The flow object in shell.closing
 * decides each step and take_step performs it; page replies and the user's answers come back
 * through callbacks, which feed them to the flow and perform the step it returns. Nothing here
 * blocks, so the window may vanish between two steps, and take_step checks for that. The chain
 * ends when the window is destroyed, which clears the shell's window and view and hands over to
 * the wait for downloads.
 */
#include "closing.h"

#include <vector>

#include "downloads.h"
#include "page_functions.h"

namespace nolvi {
namespace {

// null from an older page without the function; otherwise the names, or a
// failure when the page gives anything but a list.
constexpr const char* kUnsavedDocumentsCall = R"(
  if (typeof hostUnsavedDocuments !== 'function') return null;
  const names = await hostUnsavedDocuments();
  if (!Array.isArray(names)) throw new TypeError('hostUnsavedDocuments gave no list');
  return names.map(String);
)";

// The page's function is awaited, so a successful reply means it has finished. A page without the
// function replies at once.
constexpr const char* kDiscardDraftsCall = R"(
  if (typeof hostDiscardDrafts === 'function') await hostDiscardDrafts();
  return true;
)";

// More names than this from the page are not believed to be tab names.
constexpr int kMostNamesRead = 100000;

void take_step(Shell& shell, CloseStep step);

// The stopped test comes first because it also covers a null view, which must not reach the WebKit
// call below.
PageState page_state(const Shell& shell) {
  if (shell.page_stopped || !shell.view) return PageState::stopped;
  if (!webkit_web_view_get_is_web_process_responsive(shell.view)) return PageState::unresponsive;
  return PageState::running;
}

// Destroying the window runs on_window_destroy, which nulls shell.window, so a second call does
// nothing.
void close_now(Shell& shell) {
  if (shell.window) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

// The view's own close runs the page's beforeunload, so a page that still asks
// there is honoured. A hung page would never answer, and the window must still
// close.
void close_through_page(Shell& shell) {
  if (page_state(shell) != PageState::running) {
    close_now(shell);
    return;
  }
  // If the page lets go, WebKit emits "close" on the view and on_view_close destroys the window.
  // If the user chooses to stay, no signal comes and the window remains.
  webkit_web_view_try_close(shell.view);
}

// Two kinds of null differ here. A null pointer means that no value came back and counts as
// silence; a JavaScript null is the page's own statement that it cannot tell.
void on_unsaved_reply(Shell& shell, JSCValue* value) {
  if (!value) {
    take_step(shell, shell.closing.page_silent());
    return;
  }
  if (jsc_value_is_null(value)) {
    take_step(shell, shell.closing.page_replied({.page_can_tell = false, .names = {}}));
    return;
  }
  if (!jsc_value_is_array(value)) {
    take_step(shell, shell.closing.page_silent());
    return;
  }
  JSCValue* length_value = jsc_value_object_get_property(value, "length");
  const int length = jsc_value_to_int32(length_value);
  g_object_unref(length_value);
  // The bound is checked before any item is read. A length of 100000 still passes, 100001 counts
  // as silence.
  if (length < 0 || length > kMostNamesRead) {
    take_step(shell, shell.closing.page_silent());
    return;
  }
  UnsavedReply reply;
  for (int i = 0; i < length; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
    g_autofree gchar* name = jsc_value_to_string(item);
    g_object_unref(item);
    reply.names.emplace_back(name ? name : "");
  }
  take_step(shell, shell.closing.page_replied(reply));
}

// Belongs to the dialog, which deletes it through its object data, so it lives as long as the
// response handler can need it.
struct QuestionAnswers {
  Shell* shell;
  std::vector<CloseAnswer> answers;  // by response id
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  const auto* question = static_cast<const QuestionAnswers*>(data);
  Shell& shell = *question->shell;
  // Escape and the window's close button give a response of their own: cancel.
  CloseAnswer answer = CloseAnswer::cancel;
  // GTK's own response ids are negative, such as -4 for a closed dialog, and leave the answer at
  // cancel. With two buttons just 0 and 1 pick from the list.
  if (response >= 0 && static_cast<std::size_t>(response) < question->answers.size()) {
    answer = question->answers[static_cast<std::size_t>(response)];
  }
  // The answer is already copied out. The dialog goes before the next step because that step may
  // show another question, and close_question must be clear by then.
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `question`
  take_step(shell, shell.closing.answered(answer));
}

// The comparison keeps the late end of an older dialog from clearing the pointer to a newer one.
void on_question_destroyed(GtkWidget* dialog, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->close_question == dialog) shell->close_question = nullptr;
}

void show_question(Shell& shell, const CloseQuestion& question) {
  shell.hooks.record(
      {"question",
       {{"title", question.title}, {"heading", question.heading}, {"text", question.detail}}});
  GtkWidget* dialog = gtk_message_dialog_new(
      shell.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           question.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());

  auto* answers = new QuestionAnswers{.shell = &shell, .answers = {}};
  GtkWidget* cancel = nullptr;
  for (const QuestionButton& button : question.buttons) {
    // The id is the list's size before the push, so it equals the button's index: the first button
    // gets 0, the second 1.
    const auto response = static_cast<gint>(answers->answers.size());
    answers->answers.push_back(button.answer);
    GtkWidget* widget = gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), response);
    if (button.destructive) {
      gtk_style_context_add_class(gtk_widget_get_style_context(widget), "destructive-action");
    }
    if (button.answer == CloseAnswer::cancel) {
      cancel = widget;
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
    }
  }
  g_object_set_data_full(G_OBJECT(dialog), "nolvi-question", answers,
                         [](gpointer answers) { delete static_cast<QuestionAnswers*>(answers); });
  // Not gtk_dialog_run: the page and downloads go on while the user decides.
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), answers);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_question_destroyed), &shell);
  shell.close_question = dialog;
  // Cancel gets both the focus and the default response, so a stray Enter does not close the
  // window.
  if (cancel) gtk_widget_grab_focus(cancel);
  gtk_widget_show(dialog);
}

// Replies and answers can arrive after the window was destroyed; they are dropped here.
void take_step(Shell& shell, CloseStep step) {
  if (!shell.window) return;
  const std::string& app_name = shell.config.package.product_name;
  switch (step) {
    case CloseStep::nothing:
      // Asking to close again while a question is open brings that question to the front instead
      // of adding a second one.
      if (shell.close_question) gtk_window_present(GTK_WINDOW(shell.close_question));
      break;
    case CloseStep::ask_page:
      call_page_function(shell, kUnsavedDocumentsCall, kPageAnswerTime, on_unsaved_reply);
      break;
    case CloseStep::ask_about_unsaved:
      show_question(shell, unsaved_documents_question(app_name, shell.closing.unsaved_documents()));
      break;
    case CloseStep::ask_close_anyway:
      show_question(shell, close_anyway_question(app_name));
      break;
    case CloseStep::discard_drafts:
      // The reply is ignored, so closing goes on even when the discard failed or gave no value.
      call_page_function(shell, kDiscardDraftsCall, kPageAnswerTime, [](Shell& shell, JSCValue*) {
        take_step(shell, shell.closing.drafts_discarded());
      });
      break;
    case CloseStep::close_through_page:
      close_through_page(shell);
      break;
    case CloseStep::close_now:
      close_now(shell);
      break;
  }
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  request_close(*static_cast<Shell*>(data));
  return TRUE;  // the window goes only once the user and the page agree
}

// The page ran its beforeunload and either asked nothing or the user chose to
// leave.
void on_view_close(WebKitWebView*, gpointer data) { close_now(*static_cast<Shell*>(data)); }

// The pointers are cleared before the wait for downloads begins, because downloads that finish
// during it test them to see whether a window and page are left.
void on_window_destroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->window = nullptr;
  shell->view = nullptr;
  quit_when_downloads_end(*shell);
}

}  // namespace

// Works with the page's state at this moment; once the window is gone a request has no effect.
void request_close(Shell& shell) {
  if (!shell.window) return;
  take_step(shell, shell.closing.requested(page_state(shell)));
}

// Window and view must both exist by now, since the handlers are attached to them directly.
void connect_closing(Shell& shell) {
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
}

}  // namespace nolvi
