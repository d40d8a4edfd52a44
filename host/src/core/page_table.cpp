#include "page_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace nolvi {
namespace {

constexpr std::size_t kDecodeChunkBytes = 64 * 1024;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The decompressed size is not stored beside the stream, so the output grows
// chunk by chunk. Anything but one complete stream with no bytes after it is a
// failure: a truncated stream would otherwise yield half a page.
std::optional<std::vector<std::uint8_t>> decompress_stream(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  std::array<std::uint8_t, kDecodeChunkBytes> chunk;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    output.insert(output.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> lookup_page(const PageTable& table, std::string_view key) {
  const auto entry = std::ranges::find(table.entries, key, &PageEntry::key);
  if (entry == table.entries.end()) return std::nullopt;
  return decompress_stream(entry->stream);
}

std::vector<std::string_view> csp_hashes_for(const PageTable& table, std::string_view key) {
  std::vector<std::string_view> hashes(table.global_hashes.begin(), table.global_hashes.end());
  for (const PageHashes& page : table.page_hashes) {
    if (page.key == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace nolvi
