#include "web_context.h"

#include <string>
#include <vector>

#include "automation_session.h"
#include "desktop.h"
#include "downloads.h"
#include "page_scheme.h"

namespace nolvi {
namespace {

std::vector<std::string> user_locale_names() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  return names;
}

void set_languages(WebKitWebContext* context, const std::vector<std::string>& languages) {
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

// WebKit keeps only the languages it found a dictionary for; with none of the
// user's, English stands in. WebKit adds the suggestions to the context menu.
gboolean enable_spell_checking(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  WebKitWebContext* context = shell.context;
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  set_languages(context, spell_languages(user_locale_names()));
  const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context);
  if (!loaded || !*loaded) {
    set_languages(context, {std::string(kFallbackSpellLanguage)});
    loaded = webkit_web_context_get_spell_checking_languages(context);
  }
  std::string names;
  for (const gchar* const* name = loaded; name && *name; ++name) {
    names += (names.empty() ? "" : " ") + std::string(*name);
  }
  shell.hooks.record({"spell-checking", {{"languages", names}}});
  return G_SOURCE_REMOVE;
}

// The dictionaries cost start-up a tenth of a second and the processes several
// megabytes, and nothing is checked before the user types or points at a word:
// they load on the first key or click in the page, once that has gone through.
gboolean on_first_input(GtkWidget* view, GdkEvent*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_input), data);
  g_idle_add(enable_spell_checking, &shell);
  return GDK_EVENT_PROPAGATE;
}

}  // namespace

void enable_spell_checking_on_first_input(Shell& shell) {
  for (const char* signal : {"key-press-event", "button-press-event"}) {
    g_signal_connect(shell.view, signal, G_CALLBACK(on_first_input), &shell);
  }
}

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
