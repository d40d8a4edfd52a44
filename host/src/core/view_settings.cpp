/*
 * Converts the view settings to and from their text file, and moves the zoom along the fixed
 * steps. Reading never reports a failure: whatever cannot be used leaves the default or the last
 * good value. Writing reports success only after the new file has taken the old one's place.
 */
#include "view_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace nolvi {
namespace {

constexpr std::string_view kZoomKey = "zoom";
// A settings file is a few lines; anything far larger is not ours.
constexpr std::uintmax_t kLargestFileRead = 64 * 1024;

// "\r" counts as space, so files with CRLF line ends read the same.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The step nearest to `percent` (the lower of two as near), or nothing when it
// is not a whole number of per cent in range.
std::optional<int> zoom_step(std::string_view value) {
  if (!value.empty() && value.back() == '%') value.remove_suffix(1);
  int percent = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), percent);
  // from_chars stops at the first character it cannot use, so the end is checked too: "110x" and
  // "110.5" are refused, as are empty and overflowing numbers.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  // Values outside the steps are refused, not clamped: 400 gives nothing, not 300.
  if (percent < std::ranges::min(kZoomSteps) || percent > std::ranges::max(kZoomSteps)) {
    return std::nullopt;
  }
  int nearest = kNormalZoom;
  for (const int step : kZoomSteps) {
    if (std::abs(step - percent) < std::abs(nearest - percent)) nearest = step;
  }
  return nearest;
}

}  // namespace

int zoom_in(int percent) {
  // Relies on kZoomSteps ascending: the first larger step is the next one, so 85 gives 90.
  for (const int step : kZoomSteps) {
    if (step > percent) return step;
  }
  return std::ranges::max(kZoomSteps);
}

int zoom_out(int percent) {
  int below = std::ranges::min(kZoomSteps);
  // Runs through all the steps, so the last smaller one remains: 100 gives 90.
  for (const int step : kZoomSteps) {
    if (step < percent) below = step;
  }
  return below;
}

ViewSettings parse_view_settings(std::string_view text) {
  ViewSettings settings;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // Moves past the line before any `continue` below, or a skipped line would loop for ever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (trimmed(line.substr(0, equals)) != kZoomKey) continue;
    if (const auto step = zoom_step(trimmed(line.substr(equals + 1)))) {
      // With several zoom lines the last usable one wins.
      settings.zoom_percent = *step;
    }
  }
  return settings;
}

std::string format_view_settings(const ViewSettings& settings) {
  return "# Morvane Nolvi: settings kept between runs\n" + std::string(kZoomKey) + "=" +
         std::to_string(settings.zoom_percent) + "\n";
}

std::filesystem::path view_settings_file(const std::filesystem::path& config_folder,
                                         std::string_view app_id) {
  return config_folder / app_id / "settings";
}

ViewSettings read_view_settings(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  // A missing file ends here as well, since file_size reports it as an error.
  if (error || size > kLargestFileRead) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_view_settings(text);
}

bool write_view_settings(const std::filesystem::path& file, const ViewSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return false;
  std::filesystem::path temporary = file;
  // The temporary file sits in the same folder, which keeps the rename within one file system.
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << format_view_settings(settings);
    // Flushing first brings a failed buffered write, such as on a full disk, to light before the
    // check.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  // The block above has closed the stream, so the complete file is what gets renamed.
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace nolvi
