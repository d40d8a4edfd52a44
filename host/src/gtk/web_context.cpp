#include "web_context.h"

#include "automation_session.h"
#include "downloads.h"
#include "page_scheme.h"

namespace nolvi {

WebKitWebContext* create_web_context(Shell& shell) {
  // Explicit folders named after the application id: WebKit's default follows
  // the executable's name, which differs between the app and its test build.
  const char* app_id = shell.config.package.identifier.c_str();
  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), app_id, nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), app_id, nullptr);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  // One local page: nothing worth a browser's memory cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context, shell.config);
  shell.context = context;
  connect_downloads(shell);
  if (shell.hooks.automation) allow_automation(shell);
  return context;
}

}  // namespace nolvi
