/*
 * Sends addresses through serve_page_request() and checks the status, headers and body that come
 * back, first against a small compressed fixture table and then against the application's own
 * configuration. An address is turned into a key, fallback keys are tried, the stream found is
 * decompressed, and the type and script policy are derived from the result. content_type_for() is
 * also tested alone, because its sniffing rules have many edge cases. Header lists are compared in
 * order, so reordering headers breaks these tests.
 */
#include "page_server.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app_config.h"
#include "brotli_fixture.h"
#include "temporary_folder.h"

namespace nolvi {
namespace {

using test_support::brotli;
using test_support::bytes_of;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kOrigin = "nolvi://localhost";
constexpr std::string_view kHome = "<!DOCTYPE html><p>home</p>";

std::string text_of(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

// A small front-end folder: the home page, pages reached through each
// fallback, bodies of other types, and bytes that are not valid UTF-8.
struct FixtureTable {
  struct File {
    std::string_view key;
    std::string_view content;
  };
  // Keys begin with "/" and are stored decoded: "/100%.txt" holds a real percent sign. The two
  // "x\xFFy" files have equal bytes under different extensions, which shows that only the HTML one
  // is repaired.
  static constexpr File kFiles[] = {
      {"/index.html", kHome},
      {"/about.html", "<!doctype html>about"},
      {"/docs/index.html", "\n\t<HTML>docs"},
      {"/data.json", "{\"a\":1}"},
      {"/notes.txt", "plain notes"},
      {"/100%.txt", "percent"},
      {"/caf\xC3\xA9 menu.txt", "unicode name"},
      {"/\xEF\xBF\xBD.txt", "replacement name"},
      {"/bad.html", "x\xFFy"},
      {"/raw.bin", "x\xFFy"},
  };
  // Short made-up hashes, so a policy shows at a glance which list each one came from: G for the
  // global list, H for the home page.
  static constexpr std::string_view kGlobalHashes[] = {"'sha256-G'"};
  static constexpr std::string_view kHomeHashes[] = {"'sha256-H1'", "'sha256-H2'"};
  static constexpr PageHashes kPageHashes[] = {{"/index.html", kHomeHashes}};

  // The streams are compressed before the entries are built because an entry refers to the bytes
  // in its stream and does not own them. The two vectors have matching indexes.
  FixtureTable() {
    for (const File& file : kFiles) streams.push_back(brotli(file.content));
    for (std::size_t i = 0; i < streams.size(); ++i) entries.push_back({kFiles[i].key, streams[i]});
  }
  // The returned table is a view into this fixture, so the fixture must outlive it. Without hashes
  // both hash lists are empty, which the policy test uses for its "no script" case.
  PageTable table(bool with_hashes = false) const {
    if (!with_hashes) return {entries, {}, {}};
    return {entries, kGlobalHashes, kPageHashes};
  }

  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<PageEntry> entries;
};

// An empty policy setting leaves the Content-Security-Policy header out, so tests using this
// expect exactly two headers.
const PageServerSettings kNoPolicy{.origin = std::string(kOrigin), .content_security_policy = ""};

TEST(ServePageRequest, TurnsTheAddressIntoAKeyWithItsFallbacks) {
  struct Case {
    std::string_view uri;
    std::string_view body;
    std::string_view type;
  };
  // A miss still answers 200 with the home page, so the body column is what tells which file was
  // served. The type depends on the requested path as well: "/pic.png" is sniffed as HTML, but
  // "/picture.svg" keeps the SVG type although its body is the same home page.
  const Case cases[] = {
      // The start address and the forms that name the same page.
      {"nolvi://localhost", kHome, "text/html"},
      {"nolvi://localhost/", kHome, "text/html"},
      {"nolvi://localhost/index.html?x=1", kHome, "text/html"},
      {"nolvi://localhost/index.html#top", kHome, "text/html"},
      {"nolvi://localhost/index.html#a?b", kHome, "text/html"},
      {"nolvi://localhost?q=/notes.txt", kHome, "text/html"},
      {"nolvi://localhost/%69ndex.html", kHome, "text/html"},
      // Misses answered with the home page, typed by sniffing before the extension.
      {"nolvi://localhost/INDEX.HTML", kHome, "text/html"},
      {"nolvi://localhost/a/../index.html", kHome, "text/html"},
      {"nolvi://localhost/pic.png", kHome, "text/html"},
      {"nolvi://localhost/picture.svg", kHome, "image/svg+xml"},
      {"nolvi://localhost/%zz.txt", kHome, "text/html"},
      // Another host on the scheme counts as the empty path.
      {"nolvi://elsewhere/notes.txt", kHome, "text/html"},
      {"https://localhost/notes.txt", kHome, "text/html"},
      // The ".html" and "/index.html" fallbacks, one trailing "/" dropped.
      {"nolvi://localhost/about", "<!doctype html>about", "text/html"},
      {"nolvi://localhost/docs/", "\n\t<HTML>docs", "text/html"},
      {"nolvi://localhost/docs", "\n\t<HTML>docs", "text/html"},
      {"nolvi://localhost/docs//", kHome, "text/html"},
      {"nolvi://localhost//notes.txt", "plain notes", "text/plain"},
      // Types from the requested path's extension.
      {"nolvi://localhost/data.json", "{\"a\":1}", "application/json"},
      {"nolvi://localhost/notes.txt", "plain notes", "text/plain"},
      {"nolvi://localhost/raw.bin", "x\xFFy", "application/octet-stream"},
      // Percent-decoding: a lone "%" stays, invalid UTF-8 becomes U+FFFD.
      {"nolvi://localhost/100%.txt", "percent", "text/plain"},
      {"nolvi://localhost/100%25.txt", "percent", "text/plain"},
      {"nolvi://localhost/caf%C3%A9%20menu.txt", "unicode name", "text/plain"},
      {"nolvi://localhost/caf\xC3\xA9 menu.txt", "unicode name", "text/plain"},
      {"nolvi://localhost/%FF.txt", "replacement name", "text/plain"},
      // An HTML file's body is repaired to valid UTF-8; other files are not.
      {"nolvi://localhost/bad.html", "x\xEF\xBF\xBDy", "text/html"},
      {"nolvi://localhost/bad", "x\xEF\xBF\xBDy", "text/html"},
  };
  const FixtureTable fixture;
  for (const Case& c : cases) {
    // Adds the address to the failure messages of the checks in this pass.
    SCOPED_TRACE(c.uri);
    const PageResponse response = serve_page_request(fixture.table(), kNoPolicy, c.uri);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, (Headers{{"Access-Control-Allow-Origin", std::string(kOrigin)},
                                         {"Content-Type", std::string(c.type)}}));
    EXPECT_EQ(text_of(response.body), c.body);
  }
}

TEST(ServePageRequest, AStreamThatDoesNotDecodeAnswers500WithTheRequestedPath) {
  const std::vector<std::uint8_t> corrupt = bytes_of("\x1b\x2b\x00\xff not a stream");
  const PageEntry entries[] = {{"/index.html", corrupt}};
  const PageTable table{entries, {}, {}};
  // With no entries even the home page fallback misses, and the answer is the same 500 as for a
  // stream that cannot be decoded.
  const PageTable empty{};

  struct Case {
    const PageTable* table;
    std::string_view uri;
    std::string_view body;
  };
  // The message names the path that was asked for, not the fallback that failed: "/docs/x%20y/" is
  // decoded and loses its trailing slash, giving "docs/x y". The bare start address is reported as
  // index.html.
  for (const Case& c :
       {Case{&table, "nolvi://localhost", "asset not found: index.html"},
        Case{&table, "nolvi://localhost/docs/x%20y/", "asset not found: docs/x y"},
        Case{&empty, "nolvi://localhost/index.html", "asset not found: index.html"}}) {
    SCOPED_TRACE(c.uri);
    const PageResponse response = serve_page_request(*c.table, kNoPolicy, c.uri);
    EXPECT_EQ(response.status, 500);
    // On an error Content-Type comes first, the reverse of the order in a successful answer.
    EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain"},
                                         {"Access-Control-Allow-Origin", std::string(kOrigin)}}));
    EXPECT_EQ(text_of(response.body), c.body);
  }
}

TEST(ServePageRequest, PolicyAllowsTheServedFilesHashesOrNoScriptAtAll) {
  const FixtureTable fixture;
  const PageServerSettings settings{.origin = std::string(kOrigin),
                                    .content_security_policy = "default-src 'none'"};
  struct Case {
    std::string_view uri;
    bool with_hashes;
    std::string_view policy;
  };
  // Hashes follow the file that is served, not the address. "/about" has no list of its own and
  // gets just the global hash; with no hashes at all, script-src becomes 'none' and even 'self' is
  // gone.
  const Case cases[] = {
      {"nolvi://localhost", true,
       "default-src 'none'; script-src 'self' 'sha256-G' 'sha256-H1' 'sha256-H2'"},
      // Served through the last fallback: the home page's hashes apply.
      {"nolvi://localhost/missing", true,
       "default-src 'none'; script-src 'self' 'sha256-G' 'sha256-H1' 'sha256-H2'"},
      {"nolvi://localhost/about", true, "default-src 'none'; script-src 'self' 'sha256-G'"},
      {"nolvi://localhost/about", false, "default-src 'none'; script-src 'none'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const PageResponse response = serve_page_request(fixture.table(c.with_hashes), settings, c.uri);
    // An ASSERT, because the lines below index the headers and must not run on a shorter list.
    ASSERT_EQ(response.headers.size(), 3u);
    EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(response.headers[1], (std::pair<std::string, std::string>{"Content-Security-Policy",
                                                                        std::string(c.policy)}));
    EXPECT_EQ(response.headers[2].first, "Content-Type");
  }
}

TEST(ServePageRequest, TheStartAddressServesTheWorkspacePage) {
  const AppConfig config = make_app_config();
  // The front-end file as it stands on disk, to compare with the copy served from the table built
  // into the program.
  const std::string page = test_support::read_text(NOLVI_PAGE_INDEX);

  const PageResponse plain = serve_page_request(
      *config.page_table, {.origin = config.origin(), .content_security_policy = ""},
      config.start_address());
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers, (Headers{{"Access-Control-Allow-Origin", "nolvi://localhost"},
                                    {"Content-Type", "text/html"}}));
  // Compared inside EXPECT_TRUE so that a failure does not print two whole pages.
  EXPECT_TRUE(text_of(plain.body) == page);

  // With the shipped policy the page's inline scripts are allowed by their
  // hashes and by nothing else.
  const PageResponse guarded =
      serve_page_request(*config.page_table,
                         {.origin = config.origin(),
                          .content_security_policy = config.security.content_security_policy},
                         config.start_address());
  ASSERT_EQ(guarded.headers.size(), 3u);
  const std::string& policy = guarded.headers[1].second;
  // The prefix ends in a space, so what remains after it is just the list of hash sources, ready
  // to be split at white space.
  const std::string prefix = config.security.content_security_policy + "; script-src 'self' ";
  ASSERT_TRUE(policy.starts_with(prefix)) << policy;
  std::istringstream sources(policy.substr(prefix.size()));
  int hashes = 0;
  for (std::string source; sources >> source; ++hashes) {
    // A SHA-256 digest is 32 bytes, which base64 writes as 44 characters ending in a single "=". A
    // source such as 'unsafe-inline' would fail this check.
    EXPECT_TRUE(source.starts_with("'sha256-") && source.ends_with("='")) << source;
  }
  // Without this the loop above would also pass on an empty list.
  EXPECT_GE(hashes, 1);
  EXPECT_TRUE(text_of(guarded.body) == page);
}

TEST(ContentTypeFor, SniffsHtmlThenFallsBackToTheExtension) {
  struct Case {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  };
  // The rows with an empty body leave sniffing nothing to find, so the extension alone decides. An
  // extension that is not known gives text/html: "archive.tar.gz" is looked up as "gz" and
  // "dir.v2/css" as "v2/css", and neither has a type.
  const Case cases[] = {
      {"a.txt", " \t\n\f\r<HtMl>", "text/html"},
      {"a.txt", "<!doctype html>", "text/html"},
      {"a.txt", "<!-- note -->", "text/html"},
      {"a.txt", "<a href=x>", "text/html"},
      {"a.txt", "<p>", "text/html"},
      {"a.txt", "<html", "text/plain"},      // no terminating byte
      {"a.txt", "<htmlx>", "text/plain"},    // a different tag
      {"a.txt", "<html\t>", "text/plain"},   // only a space or ">" terminates
      {"a.txt", "\v<p>", "text/plain"},      // not HTML white space
      {"a.svg", "<html>", "image/svg+xml"},  // no sniffing for SVG
      {"a.css", "", "text/css"},
      {"a.less", "", "text/css"},
      {"a.sass", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"a.csv", "", "text/csv"},
      {"a.html", "", "text/html"},
      {"a.ico", "", "image/vnd.microsoft.icon"},
      {"a.js", "", "text/javascript"},
      {"a.mjs", "", "text/javascript"},
      {"a.jsonld", "", "application/ld+json"},
      {"a.mp4", "", "video/mp4"},
      {"a.rtf", "", "application/rtf"},
      {"a.bin", "", "application/octet-stream"},
      {"A.JS", "", "text/html"},  // extensions are case-sensitive
      {"archive.tar.gz", "", "text/html"},
      {"dir.v2/css", "", "text/html"},  // after the last ".", even across "/"
      {"css", "", "text/css"},          // no ".": the whole path
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, bytes_of(c.body)), c.type) << c.path << " " << c.body;
  }
}

}  // namespace
}  // namespace nolvi
