/*
 * Checks a table of byte strings against the text repair_utf8 should make of them: well-formed
 * input comes back unchanged, and ill-formed bytes become replacement characters.
 */
#include "utf8_repair.h"

#include <gtest/gtest.h>

#include "brotli_fixture.h"

namespace nolvi {
namespace {

TEST(RepairUtf8, ReplacesEachMaximalIllFormedSubpartOnce) {
  // U+FFFD, the replacement character, in its three UTF-8 bytes.
  constexpr std::string_view R = "\xEF\xBF\xBD";
  struct Case {
    std::string_view input;
    std::string expected;
  };
  // The count of replacements depends on how far a sequence was still valid. E2 82 is a correct
  // beginning of a three-byte character, so it gives one. After E0 the next byte must be A0 to BF,
  // so in E0 80 80 the lead stands alone and each 80 is stray, giving three. The row with the zero
  // byte passes its length, because a plain literal would end at "a".
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", std::string(R)},
      {"\xC3(", std::string(R) + "("},  // missing continuation
      {"\xE2\x82", std::string(R)},     // truncated at the end
      {"\xE2\x82"
       "A",
       std::string(R) + "A"},
      {"\xC0\xAF", std::string(R) + std::string(R)},  // overlong lead
      {"\xE0\x80\x80", std::string(R) + std::string(R) + std::string(R)},
      {"\xED\xA0\x80", std::string(R) + std::string(R) + std::string(R)},     // surrogate
      {"\xF4\x90\x80\x80", std::string(R) + R.data() + R.data() + R.data()},  // above U+10FFFF
      {"\xF0\x9F\x98", std::string(R)},
      {"\x80\x80", std::string(R) + std::string(R)},  // stray continuations
      {std::string_view("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the ill-formed bytes, so a failure message stays readable.
    EXPECT_EQ(repair_utf8(test_support::bytes_of(c.input)), c.expected)
        << ::testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace nolvi
