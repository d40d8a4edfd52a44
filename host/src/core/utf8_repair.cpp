#include "utf8_repair.h"

#include <cstddef>

namespace nolvi {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Bytes that must follow a lead byte, and the narrower range allowed for the
// first continuation byte (which excludes overlong forms, surrogates and code
// points above U+10FFFF).
struct LeadByteRule {
  int continuation_bytes = 0;
  std::uint8_t first_lower = 0x80;
  std::uint8_t first_upper = 0xBF;
};

LeadByteRule rule_for_lead(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  return {};
}

}  // namespace

std::string repair_utf8(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const LeadByteRule rule = rule_for_lead(lead);
    if (rule.continuation_bytes == 0) {
      text += kReplacementCharacter;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; a byte that does not fit ends the
    // ill-formed subpart and is looked at again as a possible lead byte.
    std::size_t end = i + 1;
    int taken = 0;
    while (taken < rule.continuation_bytes && end < bytes.size()) {
      const std::uint8_t lower = taken == 0 ? rule.first_lower : 0x80;
      const std::uint8_t upper = taken == 0 ? rule.first_upper : 0xBF;
      if (bytes[end] < lower || bytes[end] > upper) break;
      ++end;
      ++taken;
    }
    if (taken == rule.continuation_bytes) {
      text.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
    } else {
      text += kReplacementCharacter;
    }
    i = end;
  }
  return text;
}

}  // namespace nolvi
