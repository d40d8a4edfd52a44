// Where a download is written: the rule for the file name, and its reservation.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi {

// The longest leaf name the file system takes, in bytes (NAME_MAX).
inline constexpr std::size_t kLongestLeafName = 255;

// The download folder: the XDG download folder when the system names one,
// else the current working directory.
std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download,
                                      const std::filesystem::path& working_directory);

// Reduces a suggested name to one safe leaf name: no path separators, no NUL or
// control characters, never empty, "." or "..".
std::string safe_leaf_name(std::string_view suggested);

// The first free path for `suggested` in `folder`: the safe leaf name, then
// "stem (1).ext", "stem (2).ext"…, the stem ending at the first ".". The stem
// is shortened (at a UTF-8 character boundary, the extension kept) so that
// every name fits in kLongestLeafName bytes.
std::filesystem::path download_destination(
    const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& exists);

// download_destination, with the chosen name created empty and exclusively
// (O_CREAT|O_EXCL), so that no existing file is overwritten even when two
// downloads race. Nothing when the folder cannot be written; `error` then says why.
std::optional<std::filesystem::path> reserve_download_destination(
    const std::filesystem::path& folder, std::string_view suggested, std::string* error);

}  // namespace nolvi
