// Download naming with any suggested name, against a fake folder in which the first few names
// asked about are taken (the first byte says how many). The chosen leaf is one safe name that
// fits the file system: no separator, never empty, "." or "..", at most 255 bytes, valid UTF-8
// whenever the suggestion was, and not a taken one.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "download_destination.h"
#include "fuzz_support.h"

namespace {

using nolvi::fuzz::check;
using nolvi::fuzz::is_valid_utf8;

bool is_control_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The chosen leaf must also fit; the safe name may still be too long.
void check_leaf(std::string_view leaf, bool from_valid_utf8, bool fitted) {
  check(!leaf.empty() && leaf != "." && leaf != "..", "the leaf is never empty, . or ..");
  check(leaf.find_first_of("/\\") == std::string_view::npos, "the leaf holds no separator");
  check(std::ranges::none_of(leaf, is_control_byte), "the leaf holds no control character");
  if (fitted) check(leaf.size() <= nolvi::kLongestLeafName, "the leaf fits in 255 bytes");
  if (from_valid_utf8) check(is_valid_utf8(leaf), "a valid UTF-8 name stays valid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t taken_count = data[0] % 32;
  const std::string_view suggested = nolvi::fuzz::text_of(data + 1, size - 1);
  const bool valid_utf8 = is_valid_utf8(suggested);

  const std::string safe = nolvi::safe_leaf_name(suggested);
  check_leaf(safe, valid_utf8, false);
  check(safe.front() != ' ' && safe.front() != '\t' && safe.back() != ' ' && safe.back() != '\t',
        "the safe name is trimmed");

  // The folder fills up as it is asked: the first `taken_count` names asked about are taken.
  // A cut stem may bring a name back (a stem of "a (9)" cut for " (9)"); it is taken still.
  const std::filesystem::path folder = "/downloads";
  std::set<std::filesystem::path> taken;
  std::filesystem::path last_asked;
  std::size_t asked = 0;
  const auto exists = [&](const std::filesystem::path& path) {
    check(++asked <= 2 * taken_count + 1, "the search for a free name ends");
    last_asked = path;
    if (taken.contains(path)) return true;
    if (taken.size() == taken_count) return false;
    taken.insert(path);
    return true;
  };
  const std::filesystem::path chosen = nolvi::download_destination(folder, suggested, exists);

  check(chosen == last_asked && !taken.contains(chosen), "the chosen name is a free one");
  check(chosen.parent_path() == folder, "the download stays in its folder");
  check_leaf(chosen.filename().string(), valid_utf8, true);
  check(chosen.filename().string() == (folder / chosen.filename()).filename().string(),
        "the leaf is one path component");
  return 0;
}
