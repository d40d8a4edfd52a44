// repair_utf8 on any bytes: the output is valid UTF-8, repairing it again changes nothing, valid
// input comes back unchanged, ASCII bytes are never swallowed, and a valid prefix is kept as it is.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "utf8_repair.h"

using nolvi::repair_utf8;
using nolvi::fuzz::bytes_of;
using nolvi::fuzz::check;
using nolvi::fuzz::is_valid_utf8;
using nolvi::fuzz::text_of;

namespace {

std::string ascii_of(std::string_view text) {
  std::string ascii;
  std::ranges::copy_if(text, std::back_inserter(ascii),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = text_of(data, size);
  const std::string repaired = repair_utf8(bytes_of(input));

  check(is_valid_utf8(repaired), "the repaired text is valid UTF-8");
  check(repair_utf8(bytes_of(repaired)) == repaired, "repairing twice changes nothing");
  if (is_valid_utf8(input)) check(repaired == input, "valid input comes back unchanged");
  check(ascii_of(repaired) == ascii_of(input), "every ASCII byte is kept, in order");
  // Each ill-formed byte becomes at most one three-byte replacement character.
  check(repaired.size() <= 3 * input.size(), "the text grows at most threefold");

  // A valid prefix ends at a character boundary: the rest is repaired on its own.
  if (size > 0) {
    const std::size_t split = data[0] % (size + 1);
    const std::string_view prefix = input.substr(0, split);
    if (is_valid_utf8(prefix)) {
      check(repaired == std::string(prefix) + repair_utf8(bytes_of(input.substr(split))),
            "a valid prefix is kept and the rest repaired on its own");
    }
  }
  return 0;
}
