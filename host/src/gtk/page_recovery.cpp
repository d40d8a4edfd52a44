/*
 * Brings the page back after its web process ends. Each end is passed with its time to the shell's
 * crash record, which chooses between doing nothing, loading the page again and stopping. Stopping
 * swaps the web view for a panel whose button swaps them back and loads the page. The panel has to
 * be built before a stop can show it, since both sides reach it through the shell.
 */
#include "page_recovery.h"

#include "web_view.h"

namespace nolvi {
namespace {

constexpr int kPanelSpacing = 12;
constexpr int kDetailWidthChars = 60;

PageProcessEnd end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return PageProcessEnd::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return PageProcessEnd::exceeded_memory_limit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return PageProcessEnd::ended_by_host;
  }
  // A C enum can hold a value outside the listed ones, and such a reason is treated as a crash.
  return PageProcessEnd::crashed;
}

const char* name_of(PageProcessEnd end) {
  switch (end) {
    case PageProcessEnd::crashed:
      return "crashed";
    case PageProcessEnd::exceeded_memory_limit:
      return "exceeded-memory-limit";
    case PageProcessEnd::ended_by_host:
      return "ended-by-host";
  }
  return "";
}

const char* name_of(PageRecovery recovery) {
  switch (recovery) {
    case PageRecovery::none:
      return "none";
    case PageRecovery::reload:
      return "reload";
    case PageRecovery::stop:
      return "stop";
  }
  return "";
}

// While page_stopped is set, the menu's page operations do nothing. Focus goes to the button so
// that the keyboard can press it at once.
void show_stopped_panel(Shell& shell) {
  shell.page_stopped = true;
  const StoppedPageMessage message = stopped_page_message(shell.config.package.product_name);
  shell.hooks.record({"message", {{"title", message.heading}, {"text", message.detail}}});
  gtk_widget_hide(GTK_WIDGET(shell.view));
  gtk_widget_show(shell.stopped_panel);
  gtk_widget_grab_focus(shell.try_again_button);
}

// The page, loaded again, says it was restarted and brings back the documents
// whose drafts it kept.
void load_restarted_page(Shell& shell) {
  load_page(shell, restarted_page_address(shell.config.start_address()));
}

// Undoes show_stopped_panel step by step before loading, so the view is visible and focused again
// while the page comes up.
void on_try_again(GtkButton*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (!shell->view) return;
  shell->page_stopped = false;
  gtk_widget_hide(shell->stopped_panel);
  gtk_widget_show(GTK_WIDGET(shell->view));
  gtk_widget_grab_focus(GTK_WIDGET(shell->view));
  load_restarted_page(*shell);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (!shell->window) return;  // closing: the page is not wanted any more
  const PageProcessEnd end = end_of(reason);
  // The monotony of crashes is judged by the crash record, not here; this handler only supplies
  // the cause and the current time and carries out the answer.
  const PageRecovery recovery = shell->crashes.ended(end, PageCrashes::Clock::now());
  shell->hooks.record(
      {"page-process-ended", {{"reason", name_of(end)}, {"recovery", name_of(recovery)}}});
  switch (recovery) {
    case PageRecovery::none:
      break;
    case PageRecovery::reload:
      load_restarted_page(*shell);
      break;
    case PageRecovery::stop:
      show_stopped_panel(*shell);
      break;
  }
}

}  // namespace

GtkWidget* build_stopped_panel(Shell& shell) {
  const StoppedPageMessage message = stopped_page_message(shell.config.package.product_name);
  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, kPanelSpacing);
  gtk_widget_set_halign(panel, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(panel, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(panel, TRUE);

  GtkWidget* heading = gtk_label_new(nullptr);
  // Escaping keeps characters such as & and < in the heading from being parsed as markup.
  g_autofree gchar* markup = g_markup_printf_escaped("<span size='x-large' weight='bold'>%s</span>",
                                                     message.heading.c_str());
  gtk_label_set_markup(GTK_LABEL(heading), markup);

  GtkWidget* detail = gtk_label_new(message.detail.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(detail), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(detail), kDetailWidthChars);
  gtk_label_set_justify(GTK_LABEL(detail), GTK_JUSTIFY_CENTER);

  GtkWidget* try_again = gtk_button_new_with_mnemonic(message.try_again.c_str());
  gtk_widget_set_halign(try_again, GTK_ALIGN_CENTER);
  g_signal_connect(try_again, "clicked", G_CALLBACK(on_try_again), &shell);

  gtk_box_pack_start(GTK_BOX(panel), heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(panel), detail, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(panel), try_again, FALSE, FALSE, 0);
  // Showing everything first marks the children visible, so hiding the panel alone lets a single
  // gtk_widget_show bring it back whole.
  gtk_widget_show_all(panel);
  gtk_widget_hide(panel);
  // Stays hidden when the window shows everything else.
  gtk_widget_set_no_show_all(panel, TRUE);
  // The shell keeps plain pointers without taking a reference. The panel belongs to the container
  // the caller puts it in.
  shell.stopped_panel = panel;
  shell.try_again_button = try_again;
  return panel;
}

// Needs shell.view to exist already, as the signal is connected on that view.
void connect_page_recovery(Shell& shell) {
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   &shell);
}

}  // namespace nolvi
