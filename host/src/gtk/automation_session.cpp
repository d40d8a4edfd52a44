/*
 * Opens the shell's WebKit context to automation and answers each session that starts with the
 * host's name, its version and the main view that already exists.
 */
#include "automation_session.h"

#include <cstdio>

namespace nolvi {
namespace {

constexpr const char* kAutomationBrowserName = "nolvi";

// The driver's sessions all work in the one window there is.
WebKitWebView* hand_over_main_view(WebKitAutomationSession*, gpointer data) {
  // The view is looked up when the driver asks for it, not when the session starts.
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that the version text lacks keep their zero, so "2.5" is announced as 2, 5, 0.
  std::sscanf(shell->config.package.version.c_str(), "%u.%u.%u", &major, &minor, &micro);

  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationBrowserName);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);

  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_main_view), shell);
}

}  // namespace

void allow_automation(Shell& shell) {
  webkit_web_context_set_automation_allowed(shell.context, TRUE);
  g_signal_connect(shell.context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace nolvi
