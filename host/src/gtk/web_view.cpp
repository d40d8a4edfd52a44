#include "web_view.h"

#include <string>

#include "appearance.h"
#include "file_chooser.h"
#include "policies.h"
#include "script_dialogs.h"

namespace nolvi {

WebKitWebView* create_web_view(Shell& shell) {
  const WindowRecord& record = shell.config.main_window();
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", record.developer_tools ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-javascript", TRUE, nullptr);
  // WebKitWebDriver works only with a view that was born under automation.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                            "settings", settings, "is-controlled-by-automation",
                                            shell.hooks.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  show_page_background(shell, view);
  connect_policies(shell, view);
  connect_file_chooser(shell, view);
  // Script dialogs, the before-unload question included, are the host's own,
  // titled with the application's name; under WebDriver they stay WebKit's,
  // which the driver can answer.
  connect_script_dialogs(shell, view);
  return view;
}

void load_start_page(Shell& shell) { load_page(shell, shell.config.start_address()); }

void load_page(Shell& shell, const std::string& address) {
  shell.host_load = address;
  webkit_web_view_load_uri(shell.view, address.c_str());
}

}  // namespace nolvi
