#include "policies.h"

#include <string_view>

#include "navigation_policy.h"

namespace nolvi {
namespace {

// Whether WebKit asks about a load the host started itself (which the question
// settles), or under WebKitWebDriver about the driver's load of the start page.
// A load the view was told to make is already the view's loading address when
// WebKit asks about it; a navigation the page starts is not.
bool started_by_host(Shell& shell, WebKitWebView* view, std::string_view uri) {
  if (shell.host_load == uri) {
    shell.host_load.reset();
    return true;
  }
  const gchar* loading = webkit_web_view_get_uri(view);
  return shell.hooks.automation && uri == shell.config.start_address() &&
         webkit_web_view_is_loading(view) && loading && uri == loading;
}

void decide_navigation(Shell& shell, WebKitWebView* view, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // WebKitGTK 2.50 does not say which frame a navigation is for, so each is
  // judged as the main frame's. Under the page's frame-src 'none' the only frame
  // loads WebKit asks about are of about:blank and about:srcdoc, which a
  // main-frame navigation can name too. The page has no frames of its own; a
  // frame in a document keeps its initial empty document.
  const Navigation navigation{.uri = uri ? uri : "",
                              .main_frame = true,
                              .page_loaded = shell.page_loaded,
                              .started_by_host = uri && started_by_host(shell, view, uri)};
  if (navigation_allowed(navigation, shell.config.origin())) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

// A response the view cannot show is never offered as a download of its own
// accord. A blob: shown in place of the main page would discard every open
// document, so it is saved instead.
void decide_response(WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const gchar* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
  const bool replaces_page =
      webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
  if (uri && g_str_has_prefix(uri, "blob:") && replaces_page) {
    webkit_policy_decision_download(decision);
  } else if (webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decide_navigation(*static_cast<Shell*>(data), view, decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      decide_response(decision);
      return TRUE;
  }
  return FALSE;
}

void note_page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(data)->page_loaded = true;
}

// window.open gets null.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Items that would reload or leave the page (losing every open document) or
// open other windows.
bool leaves_the_page(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* node = items; node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (leaves_the_page(webkit_context_menu_item_get_stock_action(item))) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

}  // namespace

void connect_policies(Shell& shell, WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(note_page_loaded), &shell);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
  // The page sees no drag or drop at all: nothing is inserted, opened or
  // navigated to.
  if (shell.config.main_window().file_drops_handled_by_host) {
    gtk_drag_dest_unset(GTK_WIDGET(view));
  }
}

}  // namespace nolvi
