// Compressing fixture bytes the way the page table stores them.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace nolvi::test_support {

// size goes in as the buffer's capacity, the encoder's worst case for this input, and comes back
// as the bytes written; the resize then drops the unused tail.
inline std::vector<std::uint8_t> brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Copies the text uncompressed, embedded zero bytes included.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace nolvi::test_support
