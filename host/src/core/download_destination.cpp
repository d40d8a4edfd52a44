#include "download_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

namespace nolvi {
namespace {

constexpr std::string_view kFallbackName = "download";
constexpr mode_t kDownloadFileMode = 0644;
static_assert(kLongestLeafName == NAME_MAX);

bool is_control_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool is_trimmed_space(char c) { return c == ' ' || c == '\t'; }

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character. A character has at most
// three continuation bytes: a longer run of them is no character, and is cut where it stands.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && bytes - cut < 3 && is_continuation_byte(text[cut])) --cut;
  return text.substr(0, is_continuation_byte(text[cut]) ? bytes : cut);
}

// `stem + number + extension`, the stem shortened so that the whole fits in
// kLongestLeafName bytes. The extension is kept whole: from the first ".", or
// when that leaves no room, from the last; a name whose last part alone is too
// long is cut at its end like a name without an extension.
std::string fitted_leaf_name(std::string_view name, std::string_view number) {
  const std::size_t first_dot = name.find('.');
  const std::size_t last_dot = name.rfind('.');
  const std::array splits = {first_dot, last_dot, std::string_view::npos};
  for (const std::size_t dot : splits) {
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    if (number.size() + extension.size() > kLongestLeafName) continue;
    const std::string_view kept =
        utf8_prefix(stem, kLongestLeafName - number.size() - extension.size());
    // A stem cut away entirely would leave a hidden ".ext" or a bare " (1)".
    if (kept.empty() && !stem.empty()) continue;
    return std::string(kept).append(number).append(extension);
  }
  // Unreachable: the last split keeps at least the name's first character,
  // since a number is far shorter than a whole leaf name.
  return std::string(utf8_prefix(name, kLongestLeafName - number.size())).append(number);
}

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
  std::filesystem::path candidate = folder / fitted_leaf_name(name, "");
  for (unsigned counter = 1; exists(candidate); ++counter) {
    candidate = folder / fitted_leaf_name(name, " (" + std::to_string(counter) + ")");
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
