/*
 * Turns plain values from the desktop into what the host shows; nothing here keeps state, so the
 * calls need no order. Both scheme readers reduce their source to a ColourScheme, and
 * page_background asks dark_widgets, so page and widgets cannot disagree. The download notice
 * compares paths by their text alone, without touching the disk.
 */
#include "desktop.h"

#include <algorithm>

namespace nolvi {
namespace {

bool is_image_type(std::string_view type) { return type.starts_with("image/"); }

// The part of `path` below `folder` (empty for the folder itself), or nothing
// when it lies elsewhere; both lexically normal.
std::optional<std::filesystem::path> inside(const std::filesystem::path& path,
                                            const std::filesystem::path& folder) {
  // With "/" as home, "/srv" would count as inside it and be shown as "~/srv".
  if (folder.empty() || folder == "/") return std::nullopt;
  const auto relative = path.lexically_relative(folder);
  // Compares whole path elements: "/home/ab" against "/home/a" gives "../ab", so a shared text
  // prefix is not enough. The result is empty when only one path is absolute.
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  if (relative == ".") return std::filesystem::path();
  return relative;
}

}  // namespace

std::vector<std::string> spell_languages(std::span<const std::string> locale_names) {
  std::vector<std::string> languages;
  for (const std::string& name : locale_names) {
    std::string language = name.substr(0, name.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX") continue;
    // Keeps the first position: "de_DE.UTF-8", "de_DE", "de" give "de_DE", "de".
    if (std::ranges::find(languages, language) == languages.end()) languages.push_back(language);
  }
  if (languages.empty()) languages.emplace_back(kFallbackSpellLanguage);
  return languages;
}

ColourScheme colour_scheme_from_portal(std::uint32_t value) {
  switch (value) {
    case 1:
      return ColourScheme::prefer_dark;
    case 2:
      return ColourScheme::prefer_light;
    // 0 and any unknown value land here, which dark_widgets then treats as dark.
    default:
      return ColourScheme::no_preference;
  }
}

ColourScheme colour_scheme_from_gnome(std::string_view value) {
  if (value == "prefer-dark") return ColourScheme::prefer_dark;
  if (value == "prefer-light") return ColourScheme::prefer_light;
  return ColourScheme::no_preference;
}

bool dark_widgets(ColourScheme scheme) { return scheme != ColourScheme::prefer_light; }

std::uint32_t page_background(ColourScheme scheme) {
  constexpr std::uint32_t kDark = 0x0a0a12;
  constexpr std::uint32_t kLight = 0xffffff;
  return dark_widgets(scheme) ? kDark : kLight;
}

ChooserLook chooser_look(std::span<const std::string> mime_types) {
  // all_of holds for an empty list, so without the first test an input that names no types would
  // be limited to images.
  if (!mime_types.empty() && std::ranges::all_of(mime_types, is_image_type)) {
    return {.title = "Insert Image",
            .filter_name = "Images",
            .filter_types = {mime_types.begin(), mime_types.end()}};
  }
  return {.title = "Open File", .filter_name = std::nullopt, .filter_types = {}};
}

std::string download_notice(std::string_view file, const std::filesystem::path& folder,
                            const std::filesystem::path& home) {
  const auto normal_folder = folder.lexically_normal();
  std::string shown = normal_folder.string();
  if (const auto relative = inside(normal_folder, home.lexically_normal())) {
    shown = relative->empty() ? "~" : (std::filesystem::path("~") / *relative).string();
  }
  // The normal form keeps a trailing slash, so "~/Downloads/" loses it here; the size test spares
  // the root "/".
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return "Saved \u201c" + std::string(file) + "\u201d in " + shown;
}

}  // namespace nolvi
