// The embedded page table: every file of the front-end folder, Brotli-compressed
// and compiled into the executable by the build (see host/tools/make_page_table).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nolvi {

struct PageEntry {
  std::string_view key;                  // "/" + path relative to the front-end folder
  std::span<const std::uint8_t> stream;  // one complete Brotli stream
};

// Content-security-policy source hashes ("'sha256-…'") of the inline script
// elements of one HTML file, keyed like the entries.
struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct PageTable {
  std::span<const PageEntry> entries;
  std::span<const std::string_view> global_hashes;  // allowed for every page
  std::span<const PageHashes> page_hashes;          // allowed for one HTML file
};

// The table generated from the front-end folder at build time.
const PageTable& embedded_page_table();

// Decompresses the entry whose key equals `key` exactly, afresh on every call.
// Nothing for a missing key or a stream that does not decode.
std::optional<std::vector<std::uint8_t>> lookup_page(const PageTable& table, std::string_view key);

// The hashes that a policy for `key` allows: the global list, then the file's own.
std::vector<std::string_view> csp_hashes_for(const PageTable& table, std::string_view key);

}  // namespace nolvi
