#include "page_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace nolvi {
namespace {

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPageTable, IndexEntryDecompressesToTheFrontEndFileByteForByte) {
  const auto page = lookup_page(embedded_page_table(), "/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, read_file(NOLVI_DIST_INDEX));
}

}  // namespace
}  // namespace nolvi
