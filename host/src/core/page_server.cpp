/*
 * Turns a request address into a path, looks for it in the page table under up to four keys, and
 * builds the whole response. The key that was found decides the UTF-8 repair and the script
 * hashes, while the path that was asked for decides the content type. The body passes through in a
 * fixed order: lookup, repair, sniffing, then the move into the response. Nothing is kept between
 * requests.
 */
#include "page_server.h"

#include <algorithm>
#include <array>
#include <optional>

#include "utf8_repair.h"

namespace nolvi {
namespace {

constexpr std::string_view kIndexPath = "index.html";
constexpr std::string_view kNotFoundPrefix = "asset not found: ";

// Nothing, rather than zero, marks a character that is not a hex digit, so the caller can tell it
// from a real "0".
std::optional<std::uint8_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// "%XX" becomes the byte XX; a "%" without two hex digits after it is kept as
// it is. The bytes are then read as UTF-8, ill-formed parts becoming U+FFFD.
std::string percent_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes at i = 0 because 2 < 3, while the "%" of
    // "a%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        // For "%2F" this is 2 << 4 | 15 = 0x2F, a "/".
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
        // Together with the loop's own step this passes the whole escape, so decoded output is not
        // decoded again: "%2541" gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    bytes.push_back(static_cast<std::uint8_t>(text[i]));
  }
  // Repair waits for all the bytes because one character can span several escapes: "%C3%A9" is a
  // single two-byte sequence.
  return repair_utf8(bytes);
}

// Steps 1 to 5 of turning an address into the path the page asked for.
std::string requested_path_of(std::string_view uri, std::string_view origin) {
  // The cut comes before decoding, so an escaped "%3F" stays part of the path instead of starting
  // a query.
  uri = uri.substr(0, uri.find_first_of("?#"));
  // An address that does not begin with the origin leaves an empty path and so ends up as the
  // index page.
  std::string_view path = uri.starts_with(origin) ? uri.substr(origin.size()) : std::string_view();
  // The bare origin with its "/" becomes empty here and then the index page; "/docs/" becomes
  // "/docs", which can still match "/docs/index.html" later.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return std::string(kIndexPath);
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

// Table keys start with "/", which requested_path_of has removed; a path that still has one, from
// a doubled slash, gets no second.
std::string key_of(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  return "/" + std::string(path);
}

bool is_html_space(std::uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
}

std::uint8_t ascii_upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

// The HTML signatures of the WHATWG sniffing table; each must be followed by a
// space or ">".
constexpr std::array<std::string_view, 17> kHtmlSignatures = {"<!DOCTYPE HTML",
                                                              "<HTML",
                                                              "<HEAD",
                                                              "<SCRIPT",
                                                              "<IFRAME",
                                                              "<H1",
                                                              "<DIV",
                                                              "<FONT",
                                                              "<TABLE",
                                                              "<A",
                                                              "<STYLE",
                                                              "<TITLE",
                                                              "<B",
                                                              "<BODY",
                                                              "<BR",
                                                              "<P",
                                                              "<!--"};

bool looks_like_html(std::span<const std::uint8_t> body) {
  const auto start = std::ranges::find_if_not(body, is_html_space);
  // A body that is empty or all white space leaves nothing here, and no signature can match.
  const std::span<const std::uint8_t> rest(start, body.end());
  return std::ranges::any_of(kHtmlSignatures, [&](std::string_view signature) {
    // The body must be longer than the signature, so that the terminator read below exists.
    if (rest.size() <= signature.size()) return false;
    for (std::size_t i = 0; i < signature.size(); ++i) {
      // The signatures are stored in upper case, so only the body's byte needs folding.
      if (ascii_upper(rest[i]) != static_cast<std::uint8_t>(signature[i])) return false;
    }
    const std::uint8_t terminator = rest[signature.size()];
    // The terminator keeps short tags from matching longer names: "<body>" fails "<B" because "o"
    // follows, and then matches "<BODY".
    return terminator == ' ' || terminator == '>';
  });
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ExtensionType, 16> kExtensionTypes = {{
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"bin", "application/octet-stream"},
}};
constexpr std::string_view kDefaultType = "text/html";

std::string_view type_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A path without a dot is compared whole, so "about" finds no entry and gets the default, which
  // suits a page served from "about.html".
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  const auto match = std::ranges::find(kExtensionTypes, extension, &ExtensionType::extension);
  return match == kExtensionTypes.end() ? kDefaultType : match->type;
}

// Appends the script-src directive to the configured policy. `served_key` must be the key the body
// was found under, because the hashes belong to that file: a request for "about" answered from
// "/about.html" needs the hashes of "/about.html".
std::string policy_header_value(const PageTable& table, const PageServerSettings& settings,
                                std::string_view served_key) {
  const std::vector<std::string_view> hashes = csp_hashes_for(table, served_key);
  std::string value = settings.content_security_policy;
  if (hashes.empty()) return value + "; script-src 'none'";
  // 'self': the libraries the page loads when a file needs them are files of the page table.
  value += "; script-src 'self'";
  for (std::string_view hash : hashes) {
    value += ' ';
    value += hash;
  }
  return value;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

std::string_view content_type_for(std::string_view requested_path,
                                  std::span<const std::uint8_t> body) {
  // SVG skips the sniffing because an SVG file may open with "<!-- ", which is also an HTML
  // signature and would turn the image into text/html.
  if (!requested_path.ends_with(".svg") && looks_like_html(body)) return "text/html";
  return type_for_extension(requested_path);
}

PageResponse serve_page_request(const PageTable& table, const PageServerSettings& settings,
                                std::string_view uri) {
  const std::string requested_path = requested_path_of(uri, settings.origin);
  const std::string requested_key = key_of(requested_path);
  // The order is the precedence. "docs/a" tries "/docs/a", "/docs/a.html", "/docs/a/index.html"
  // and last "/index.html", so an unknown path gets the front page instead of an error.
  const std::array<std::string, 4> candidate_keys = {
      requested_key, requested_key + ".html", requested_key + "/index.html", key_of(kIndexPath)};

  std::optional<std::vector<std::uint8_t>> body;
  // This views a string inside candidate_keys, which therefore has to outlive every use of it
  // below.
  std::string_view served_key;
  for (const std::string& key : candidate_keys) {
    served_key = key;
    body = lookup_page(table, key);
    // The first key that yields a body wins. An entry whose stream does not decode counts as
    // missing, and the next key is tried.
    if (body) break;
  }

  PageResponse response;
  // Reached only when even "/index.html" is missing or does not decode.
  if (!body) {
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", settings.origin}};
    response.body = bytes_of(std::string(kNotFoundPrefix) + requested_path);
    return response;
  }

  if (served_key.ends_with(".html")) *body = bytes_of(repair_utf8(*body));

  response.headers.emplace_back("Access-Control-Allow-Origin", settings.origin);
  if (!settings.content_security_policy.empty()) {
    response.headers.emplace_back("Content-Security-Policy",
                                  policy_header_value(table, settings, served_key));
  }
  // The body must still be in place here, since sniffing reads it; the move comes afterwards.
  response.headers.emplace_back("Content-Type",
                                std::string(content_type_for(requested_path, *body)));
  response.body = std::move(*body);
  return response;
}

}  // namespace nolvi
