// Turning arbitrary bytes into valid UTF-8 text the way browsers decode them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nolvi {

// Copies valid UTF-8 sequences unchanged and replaces every maximal ill-formed
// subpart with U+FFFD, as the WHATWG UTF-8 decoder does.
std::string repair_utf8(std::span<const std::uint8_t> bytes);

}  // namespace nolvi
