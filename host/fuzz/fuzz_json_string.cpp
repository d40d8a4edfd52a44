// The JSON literals of the script the host runs in the page, for any text: json_string's output
// parses (by an independent JSON parser) as one string equal to the repaired text, and holds no
// raw control character, U+2028 or U+2029; download_finished_call's argument parses as the
// object of the outcome's fields.
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_support.h"
#include "page_calls.h"
#include "utf8_repair.h"

namespace {

using nolvi::fuzz::bytes_of;
using nolvi::fuzz::check;

std::string repaired(std::string_view text) { return nolvi::repair_utf8(bytes_of(text)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = nolvi::fuzz::text_of(data, size);

  const std::string literal = nolvi::json_string(input);
  const auto parsed = nlohmann::json::parse(literal, nullptr, false);
  check(!parsed.is_discarded() && parsed.is_string(), "the literal parses as a JSON string");
  check(parsed.get<std::string>() == repaired(input), "it reads back as the repaired text");
  for (char c : literal) check(static_cast<unsigned char>(c) >= 0x20, "no raw control character");
  check(literal.find("\xE2\x80\xA8") == std::string::npos &&
            literal.find("\xE2\x80\xA9") == std::string::npos,
        "no raw line or paragraph separator");

  // The outcome's texts are cut from the input at two points chosen by its first bytes.
  const std::size_t first = size > 0 ? data[0] % (size + 1) : 0;
  const std::size_t second = size > 1 ? first + data[1] % (size - first + 1) : first;
  const nolvi::DownloadOutcome outcome{.source = std::string(input.substr(0, first)),
                                       .written = size % 2 == 0,
                                       .file = std::string(input.substr(first, second - first)),
                                       .folder = std::string(input.substr(second)),
                                       .reason = std::string(input)};
  const std::string call = nolvi::download_finished_call(outcome);
  constexpr std::string_view kOpening = "hostDownloadFinished(";
  const std::size_t start = call.find(kOpening);
  check(start != std::string::npos && call.ends_with(");"), "the call has its shape");
  const std::string argument =
      call.substr(start + kOpening.size(), call.size() - 2 - start - kOpening.size());
  const auto object = nlohmann::json::parse(argument, nullptr, false);
  check(!object.is_discarded() && object.is_object() && object.size() == 5,
        "the argument is one JSON object of five members");
  check(object["source"] == repaired(outcome.source) && object["ok"] == outcome.written &&
            object["file"] == repaired(outcome.file) &&
            object["folder"] == repaired(outcome.folder) &&
            object["reason"] == repaired(outcome.reason),
        "the members are the outcome's fields");
  return 0;
}
