// serve_page_request with any address and with or without a policy, against three tables: the
// embedded page table's keys and hashes (each file standing in as its own key, so that no request
// decompresses the whole page), a small one, and the small one without a home page. Both small
// tables hold streams that do not decode. The first byte chooses; the rest is the address, under
// the app's origin or as it is.
//
// Every answer is 200 with one of the table's files (an HTML file as valid UTF-8) or 500 with a
// valid UTF-8 message, carries the origin and a known type once each, and no header value can
// break a line.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "brotli_fixture.h"
#include "fuzz_support.h"
#include "page_server.h"
#include "utf8_repair.h"

namespace {

using nolvi::PageEntry;
using nolvi::PageResponse;
using nolvi::PageServerSettings;
using nolvi::PageTable;
using nolvi::fuzz::check;

constexpr std::string_view kOrigin = "nolvi://localhost";

struct File {
  std::string key;
  std::string content;
};

struct FuzzTable {
  FuzzTable(std::vector<File> table_files, const PageTable& hashes_of)
      : files(std::move(table_files)) {
    for (const File& file : files) streams.push_back(nolvi::test_support::brotli(file.content));
    for (std::size_t i = 0; i < files.size(); ++i) entries.push_back({files[i].key, streams[i]});
    table = {entries, hashes_of.global_hashes, hashes_of.page_hashes};
  }
  // Keys whose streams do not decode: cut short, and not Brotli at all.
  void add_broken_streams() {
    static constexpr std::uint8_t kNoise[] = {0xFF, 0x00, 0x13, 0x37};
    const std::vector<std::uint8_t>& whole = streams.front();
    entries.push_back({"/cut.html", std::span(whole).first(whole.size() / 2)});
    entries.push_back({"/noise.txt", kNoise});
    table.entries = entries;
  }
  bool serves(const std::vector<std::uint8_t>& body) const {
    const std::string text(body.begin(), body.end());
    return std::ranges::any_of(files, [&](const File& file) {
      return text == file.content ||
             (file.key.ends_with(".html") &&
              text == nolvi::repair_utf8(nolvi::fuzz::bytes_of(file.content)));
    });
  }

  std::vector<File> files;
  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<PageEntry> entries;
  PageTable table;
};

std::vector<File> stand_ins_for_embedded() {
  std::vector<File> files;
  for (const PageEntry& entry : nolvi::embedded_page_table().entries) {
    files.push_back({std::string(entry.key), std::string(entry.key)});
  }
  return files;
}

const std::string_view kSmallGlobalHashes[] = {"'sha256-G'"};
const std::string_view kSmallHomeHashes[] = {"'sha256-H'"};
const nolvi::PageHashes kSmallPageHashes[] = {{"/index.html", kSmallHomeHashes}};
const PageTable kSmallHashes{{}, kSmallGlobalHashes, kSmallPageHashes};

// "/index.html" comes first: the table without a home page leaves it out.
std::vector<File> small_files(bool with_home) {
  std::vector<File> files = {
      {"/index.html", "<!DOCTYPE html><p>home</p>"},
      {"/about.html", "<!doctype html>about \xFF\xC0 end"},
      {"/docs/index.html", "\n\t<HTML>docs"},
      {"/data.json", "{\"a\":1}"},
      {"/100%.txt", "<p >percent"},
      {"/caf\xC3\xA9.svg", "<svg/>"},
      {"/raw.bin", "x\xFFy"},
      {"/a/b/c.css", "p{}"},
  };
  if (!with_home) files.erase(files.begin());
  return files;
}

constexpr std::array<std::string_view, 12> kTypes = {
    "text/css",        "text/csv",         "text/html",           "image/vnd.microsoft.icon",
    "text/javascript", "application/json", "application/ld+json", "video/mp4",
    "application/rtf", "image/svg+xml",    "text/plain",          "application/octet-stream"};

// The values of every header called `name`.
std::vector<std::string> header_values(const PageResponse& response, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : response.headers) {
    if (key == name) values.push_back(value);
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzTable embedded(stand_ins_for_embedded(), nolvi::embedded_page_table());
  static const FuzzTable small = [] {
    FuzzTable table(small_files(true), kSmallHashes);
    table.add_broken_streams();
    return table;
  }();
  static const FuzzTable small_without_home = [] {
    FuzzTable table(small_files(false), {});
    table.add_broken_streams();
    return table;
  }();
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view rest = nolvi::fuzz::text_of(data + 1, size - 1);

  const int table_choice = choice % 3;
  const bool with_policy = choice & 4;
  const std::string uri =
      (choice & 8) ? std::string(kOrigin) + "/" + std::string(rest) : std::string(rest);
  const FuzzTable& fuzz_table = table_choice == 0   ? embedded
                                : table_choice == 1 ? small
                                                    : small_without_home;
  const PageServerSettings settings{
      .origin = std::string(kOrigin),
      .content_security_policy = with_policy ? "default-src 'self'" : ""};

  const PageResponse response = nolvi::serve_page_request(fuzz_table.table, settings, uri);

  for (const auto& [key, value] : response.headers) {
    check(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
          "no header value holds a line break or NUL");
  }
  check(header_values(response, "Access-Control-Allow-Origin") == std::vector{std::string(kOrigin)},
        "the origin is allowed once");
  const std::vector<std::string> types = header_values(response, "Content-Type");
  check(types.size() == 1, "one Content-Type");
  const std::string body(response.body.begin(), response.body.end());

  if (response.status == 500) {
    check(table_choice == 2, "only a table without a home page misses");
    check(types[0] == "text/plain", "a miss is plain text");
    check(body.starts_with("asset not found: "), "a miss names the asset");
    check(nolvi::fuzz::is_valid_utf8(body), "a miss's message is valid UTF-8");
    return 0;
  }
  check(response.status == 200, "the status is 200 or 500");
  check(std::ranges::find(kTypes, types[0]) != kTypes.end(), "the type is a known one");
  const std::vector<std::string> policies = header_values(response, "Content-Security-Policy");
  check(policies.size() == (with_policy ? 1u : 0u), "a policy exactly when one is set");
  if (with_policy) check(policies[0].starts_with("default-src 'self'; script-src "), "policy");
  check(fuzz_table.serves(response.body), "the body is one of the table's files");
  return 0;
}
