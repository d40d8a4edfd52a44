#include "download_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace nolvi {
namespace {

constexpr std::string_view kFallbackName = "download";
constexpr mode_t kDownloadFileMode = 0644;

bool is_control_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool is_trimmed_space(char c) { return c == ' ' || c == '\t'; }

// True when something, even a dangling symbolic link, occupies `path`.
bool path_taken(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download,
                                      const std::filesystem::path& working_directory) {
  if (xdg_download && !xdg_download->empty()) return *xdg_download;
  return working_directory;
}

std::string safe_leaf_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  for (char c : suggested) {
    if (c == '/' || c == '\\') {
      name.push_back('_');
    } else if (!is_control_character(c)) {
      name.push_back(c);
    }
  }
  const auto first = std::ranges::find_if_not(name, is_trimmed_space);
  const auto last = std::find_if_not(name.rbegin(), name.rend(), is_trimmed_space).base();
  name = first < last ? std::string(first, last) : std::string();

  // "", "." and ".." name the folder itself or its parent, and a name of dots
  // alone is hidden or confusing at best.
  if (std::ranges::all_of(name, [](char c) { return c == '.'; })) return std::string(kFallbackName);
  return name;
}

std::filesystem::path download_destination(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  const std::string name = safe_leaf_name(suggested);
  const std::size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

  std::filesystem::path candidate = folder / name;
  for (unsigned counter = 1; exists(candidate); ++counter) {
    candidate = folder / (stem + " (" + std::to_string(counter) + ")" + extension);
  }
  return candidate;
}

std::optional<std::filesystem::path> reserve_download_destination(
    const std::filesystem::path& folder, std::string_view suggested, std::string* error) {
  // Names lost to a concurrent creation count as taken, so every retry moves on.
  std::set<std::filesystem::path> lost_races;
  const auto taken = [&](const std::filesystem::path& path) {
    return lost_races.contains(path) || path_taken(path);
  };
  for (;;) {
    const std::filesystem::path candidate = download_destination(folder, suggested, taken);
    const int fd =
        ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kDownloadFileMode);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno == EEXIST) {
      lost_races.insert(candidate);
    } else if (errno != EINTR) {
      if (error) *error = std::strerror(errno);
      return std::nullopt;
    }
  }
}

}  // namespace nolvi
