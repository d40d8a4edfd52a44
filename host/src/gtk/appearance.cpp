/*
 * Reads the desktop's light or dark preference at start-up and carries it to the GTK widgets, the
 * shared Shell and the web view's background. The settings portal is asked first over the session
 * bus, and GNOME's own setting stands in when it gives no usable answer. Later portal signals go
 * through the same decoding and the same apply step as the first reading.
 */
#include "appearance.h"

#include <gio/gio.h>

#include "desktop.h"

namespace nolvi {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColourSchemeKey = "color-scheme";
constexpr int kPortalWaitMs = 500;

// The scheme is stored before painting because show_page_background reads it back from the shell.
// Without a view only the widgets and the stored value change.
void apply(Shell& shell, ColourScheme scheme) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               dark_widgets(scheme) ? TRUE : FALSE, nullptr);
  shell.colour_scheme = scheme;
  if (shell.view) show_page_background(shell, shell.view);
}

// The portal's value arrives as a variant, sometimes inside another.
std::optional<ColourScheme> scheme_of(GVariant* value) {
  if (!value) return std::nullopt;
  // The portal's Read reply wraps the value once more than its change signal does, so this unwraps
  // recursively until a plain value is left. Anything but a uint32 then counts as no answer.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    const auto scheme = scheme_of(inner);
    g_variant_unref(inner);
    return scheme;
  }
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return colour_scheme_from_portal(g_variant_get_uint32(value));
}

// Without a session bus, GLib would try to start one; a desktop without one has
// no portal either.
bool session_bus_present() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  g_autofree gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  return g_file_test(socket, G_FILE_TEST_EXISTS);
}

std::optional<ColourScheme> portal_scheme(GDBusConnection* bus) {
  // Blocks the caller for at most 500 ms. An error, a timeout or a reply of another type all come
  // back as null.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
      g_variant_new("(ss)", kAppearance, kColourSchemeKey), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kPortalWaitMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* value = g_variant_get_child_value(reply, 0);
  const auto scheme = scheme_of(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return scheme;
}

ColourScheme gnome_scheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  // GLib aborts the process when a missing schema or key is read, so both are looked up before the
  // settings object is made.
  if (!schema) return ColourScheme::no_preference;
  ColourScheme scheme = ColourScheme::no_preference;
  if (g_settings_schema_has_key(schema, kColourSchemeKey)) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_autofree gchar* value = g_settings_get_string(settings, kColourSchemeKey);
    scheme = colour_scheme_from_gnome(value ? value : "");
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return scheme;
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from the parameters, but the value is a new reference, released
  // below whether or not the setting matched.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (g_strcmp0(space, kAppearance) == 0 && g_strcmp0(key, kColourSchemeKey) == 0) {
    if (const auto scheme = scheme_of(value)) apply(*static_cast<Shell*>(data), *scheme);
  }
  if (value) g_variant_unref(value);
}

}  // namespace

void show_page_background(const Shell& shell, WebKitWebView* view) {
  constexpr double kChannel = 255.0;
  const std::uint32_t rgb = page_background(shell.colour_scheme);
  // Each byte of 0xRRGGBB becomes a fraction of 255: 0x336699 gives 0.2, 0.4 and 0.6. The divisor
  // is a double, so the division keeps its fraction.
  const GdkRGBA colour{.red = ((rgb >> 16) & 0xff) / kChannel,
                       .green = ((rgb >> 8) & 0xff) / kChannel,
                       .blue = (rgb & 0xff) / kChannel,
                       .alpha = 1.0};
  webkit_web_view_set_background_color(view, &colour);
}

void follow_desktop_colour_scheme(Shell& shell) {
  GDBusConnection* bus =
      session_bus_present() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  const auto from_portal = bus ? portal_scheme(bus) : std::nullopt;
  apply(shell, from_portal.value_or(gnome_scheme()));
  // Changes are followed only if the portal answered the first read. The handler keeps the shell's
  // address, so the shell must outlive the subscription.
  if (bus && from_portal) {
    // The connection lives as long as the process, with the subscription.
    g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                       kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_setting_changed, &shell, nullptr);
  } else if (bus) {
    g_object_unref(bus);
  }
}

}  // namespace nolvi
