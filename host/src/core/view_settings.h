// The settings kept between runs (the page's zoom), and the small text file
// they live in: one "key=value" a line, "#" starting a comment. A broken or
// missing file gives the defaults; an unknown line is ignored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nolvi {

// Zoom levels in per cent, from the smallest to the largest.
inline constexpr int kZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
inline constexpr int kNormalZoom = 100;

struct ViewSettings {
  int zoom_percent = kNormalZoom;  // always one of kZoomSteps
};

// The step after (or before) `percent`; the largest (smallest) step stays.
int zoom_in(int percent);
int zoom_out(int percent);

ViewSettings parse_view_settings(std::string_view text);
std::string format_view_settings(const ViewSettings& settings);

// <config folder>/<application id>/settings
std::filesystem::path view_settings_file(const std::filesystem::path& config_folder,
                                         std::string_view app_id);

// The settings in `file`; the defaults when it is missing or unreadable.
ViewSettings read_view_settings(const std::filesystem::path& file);

// Writes `settings` to `file` (creating its folder) through a temporary file
// renamed over it, so that a crash leaves the old file or the new one. False
// when it could not be written.
bool write_view_settings(const std::filesystem::path& file, const ViewSettings& settings);

}  // namespace nolvi
