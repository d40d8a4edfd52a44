// What the host takes from the desktop and shows on it: the spell-checking
// languages of the user's locale, the light or dark look, the file chooser's
// title and filters, and the notice of where a download went.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolvi {

// Used when none of the user's languages has a dictionary.
inline constexpr std::string_view kFallbackSpellLanguage = "en_US";

// The spell-checking languages for the locale names GLib gives, most wanted
// first ("de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"): without encoding or
// modifier, once each, without "C" and "POSIX". Never empty: the fallback
// stands in for a locale that names no language.
std::vector<std::string> spell_languages(std::span<const std::string> locale_names);

enum class ColourScheme { no_preference, prefer_dark, prefer_light };

// The freedesktop appearance portal's color-scheme value (0, 1, 2).
ColourScheme colour_scheme_from_portal(std::uint32_t value);
// GNOME's org.gnome.desktop.interface color-scheme ("default", "prefer-dark", "prefer-light").
ColourScheme colour_scheme_from_gnome(std::string_view value);

// The page is dark unless the desktop asks for light, and the window's own
// widgets (the menu bar) match it.
bool dark_widgets(ColourScheme scheme);

// The page's background in that scheme (its --bg), as 0xRRGGBB: the view shows
// it wherever the page has not drawn yet, as while the page starts again after
// its process ended, where WebKit's own background is white.
std::uint32_t page_background(ColourScheme scheme);

// How the open panel is set up for what a file input accepts (MIME types, as
// WebKit reports them).
struct ChooserLook {
  std::string title;
  // The filter offered first ("Images", "image/*"), with "All files" after it;
  // none: every file, unfiltered (the page sorts files by their extension).
  std::optional<std::string> filter_name;
  std::vector<std::string> filter_types;
};

inline constexpr std::string_view kAllFilesFilter = "All files";

ChooserLook chooser_look(std::span<const std::string> mime_types);

// The words of the notice after a download was written: the name as written
// and the folder, with the home folder shortened to "~".
std::string download_notice(std::string_view file, const std::filesystem::path& folder,
                            const std::filesystem::path& home);

}  // namespace nolvi
