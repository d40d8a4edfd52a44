/*
 * Checks both ends of the page table: reading it with lookup_page() and csp_hashes_for(), and
 * producing it with the build's generator program. The reading tests use the embedded table and
 * small tables made by hand. The generator tests run the program through the shell on a temporary
 * folder, then parse the C++ source it wrote with regular expressions and compare keys,
 * decompressed contents and script hashes. The refusal tests look at the exit status and at
 * whether an output file exists.
 */
#include "page_table.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

#include "brotli_fixture.h"
#include "temporary_folder.h"

namespace nolvi {
namespace {

using test_support::brotli;
using test_support::bytes_of;
using test_support::read_text;
using test_support::TemporaryFolder;
using Bytes = std::vector<std::uint8_t>;

TEST(EmbeddedPageTable, IndexEntryDecompressesToTheFrontEndFileByteForByte) {
  const auto page = lookup_page(embedded_page_table(), "/index.html");
  // Stops the test here when the key is missing, since the lines below dereference the optional.
  ASSERT_TRUE(page.has_value());
  const Bytes file = bytes_of(read_text(NOLVI_PAGE_INDEX));
  // Sizes are compared first so that a mismatch prints two numbers; the byte comparison after it
  // reports only that the contents differ.
  ASSERT_EQ(page->size(), file.size());
  EXPECT_TRUE(*page == file) << "same size, different bytes";
}

TEST(LookupPage, DecodesOnlyOneCompleteStreamUnderTheExactKey) {
  // Larger than the decoder's output chunk, so the output has to grow.
  std::string large;
  // Multiples of 7919 keep the digits changing, so the text is not one short piece repeated.
  for (int i = 0; large.size() < 300'000; ++i) large += std::to_string(i * 7919) + ",";
  const Bytes good = brotli("hello page");
  const Bytes big = brotli(large);
  // Half a stream: the decoder runs out of input before the end, and the part already decoded must
  // not be returned.
  const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // A complete stream plus one byte. The decoder can finish before reaching the extra byte, so the
  // lookup has to notice that input is left over.
  Bytes trailing = good;
  trailing.push_back('x');
  const Bytes garbage = bytes_of("not brotli at all");
  const Bytes empty;

  // The keys are not in sorted order, so a lookup that relied on sorting would not pass. The
  // entries refer to the byte vectors above, which must stay alive and unchanged while the table
  // is used.
  const PageEntry entries[] = {{"/good.txt", good},           {"/big.txt", big},
                               {"/truncated.txt", truncated}, {"/trailing.txt", trailing},
                               {"/garbage.txt", garbage},     {"/empty.txt", empty}};
  const PageTable table{entries, {}, {}};

  EXPECT_EQ(lookup_page(table, "/good.txt"), bytes_of("hello page"));
  EXPECT_EQ(lookup_page(table, "/good.txt"), bytes_of("hello page")) << "decoded afresh each time";
  EXPECT_EQ(lookup_page(table, "/big.txt"), bytes_of(large));
  // The first four keys exist but hold bad streams; the others differ from a real key by case, a
  // missing or an extra slash, or are absent. Both kinds give nullopt, so a caller cannot tell
  // them apart. Fallback keys are tried by serve_page_request(), not here.
  for (const char* key : {"/truncated.txt", "/trailing.txt", "/garbage.txt", "/empty.txt",
                          "/GOOD.txt", "good.txt", "/good.txt/", "/missing"}) {
    EXPECT_EQ(lookup_page(table, key), std::nullopt) << key;
  }
}

TEST(CspHashesFor, GlobalHashesComeFirstThenTheFilesOwn) {
  constexpr std::string_view global[] = {"'g'"};
  constexpr std::string_view index[] = {"'i1'", "'i2'"};
  constexpr std::string_view other[] = {"'o'"};
  const PageHashes pages[] = {{"/index.html", index}, {"/other.html", other}};
  const PageTable table{{}, global, pages};

  EXPECT_EQ(csp_hashes_for(table, "/index.html"),
            (std::vector<std::string_view>{"'g'", "'i1'", "'i2'"}));
  // A file without a list of its own still gets the global hashes.
  EXPECT_EQ(csp_hashes_for(table, "/plain.txt"), (std::vector<std::string_view>{"'g'"}));
}

// Runs the build's generator on a small front-end folder and reads the
// generated source back: keys, streams and hash lists.
struct GeneratedTable {
  // Kept as a list in source order, because the maps below sort their keys and would hide a wrong
  // order in the generated file.
  std::vector<std::string> keys;
  std::map<std::string, Bytes> contents;
  std::map<std::string, std::vector<std::string>> hashes;
};

Bytes decompress(const Bytes& stream) {
  // Room for 1 MiB of output; a larger file would fail the check below. size goes in as the
  // capacity and comes back as the number of bytes written.
  Bytes out(1 << 20);
  std::size_t size = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

GeneratedTable generate_table(const std::filesystem::path& dist,
                              const std::filesystem::path& output) {
  // The single quotes keep a path with spaces as one shell argument.
  const std::string command =
      std::string(NOLVI_MAKE_PAGE_TABLE) + " '" + dist.string() + "' '" + output.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string source = read_text(output);

  std::map<std::string, Bytes> streams;
  // Matches one array definition: the first group is its number, the second the bytes between the
  // braces. The number is what ties an entry to its stream further down.
  const std::regex stream_array(R"(kStream(\d+)\[\] = \{([^}]*)\})");
  for (std::sregex_iterator it(source.begin(), source.end(), stream_array), end; it != end; ++it) {
    Bytes stream;
    // Commas become spaces so that >> can read the numbers one after another. They are read as
    // unsigned, since >> into a byte type would take a single character: "27" would give '2' and
    // then '7'.
    std::istringstream numbers(std::regex_replace((*it)[2].str(), std::regex(","), " "));
    for (unsigned value; numbers >> value;) stream.push_back(static_cast<std::uint8_t>(value));
    streams[(*it)[1]] = stream;
  }
  std::map<std::string, std::vector<std::string>> hash_arrays;
  const std::regex hash_array(R"(kHashes(\d+)\[\] = \{([^}]*)\})");
  // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
  // string, hence the "re" delimiter.
  const std::regex quoted(R"re("([^"]*)")re");
  for (std::sregex_iterator it(source.begin(), source.end(), hash_array), end; it != end; ++it) {
    // Copied into a named string because the inner iterators point into it and need it alive for
    // the whole loop.
    const std::string body = (*it)[2];
    for (std::sregex_iterator q(body.begin(), body.end(), quoted), qend; q != qend; ++q) {
      hash_arrays[(*it)[1]].push_back((*q)[1]);
    }
  }

  GeneratedTable table;
  // Joins a key to its stream by number: {"/a.txt", kStream3} takes the bytes gathered under "3".
  const std::regex entry(R"re(\{"([^"]*)", kStream(\d+)\})re");
  for (std::sregex_iterator it(source.begin(), source.end(), entry), end; it != end; ++it) {
    table.keys.push_back((*it)[1]);
    table.contents[(*it)[1]] = decompress(streams[(*it)[2]]);
  }
  const std::regex page_hashes(R"re(\{"([^"]*)", kHashes(\d+)\})re");
  for (std::sregex_iterator it(source.begin(), source.end(), page_hashes), end; it != end; ++it) {
    // Only files that have a hash list appear in this map, so a missing key means that no list was
    // written for the file.
    table.hashes[(*it)[1]] = hash_arrays[(*it)[2]];
  }
  return table;
}

TEST(MakePageTable, StoresEveryFileUnderItsSortedKeyAsOneBrotliStream) {
  TemporaryFolder folder;
  // The files are created out of key order, so the sorted keys expected below are not just the
  // order of creation.
  folder.write("dist/sub/notes.txt", "hello");
  folder.write("dist/empty.bin", "");
  folder.write("dist/index.html", "<!DOCTYPE html><p>x</p>");

  const GeneratedTable table = generate_table(folder.path() / "dist", folder.path() / "out.cpp");

  EXPECT_EQ(table.keys, (std::vector<std::string>{"/empty.bin", "/index.html", "/sub/notes.txt"}));
  EXPECT_EQ(table.contents.at("/sub/notes.txt"), bytes_of("hello"));
  // An empty file still needs a real stream that decodes to nothing; a stream of zero bytes would
  // be refused by lookup_page().
  EXPECT_EQ(table.contents.at("/empty.bin"), Bytes());
  EXPECT_EQ(table.contents.at("/index.html"), bytes_of("<!DOCTYPE html><p>x</p>"));
  EXPECT_TRUE(table.hashes.empty()) << "no inline script";
}

TEST(MakePageTable, HashesInlineScriptsAsTheBrowserParsesThem) {
  TemporaryFolder folder;
  // Four script elements here carry inline text, and three hashes are expected: "let a = 1;" with
  // its newline, go() counted once although it appears twice, and the upper-case SCRIPT whose text
  // starts with a lone CR.
  folder.write("dist/index.html",
               "<!DOCTYPE html>\r\n<html><head><script>let a = 1;\r\n</script>\n"
               "<script src=\"x.js\"></script>\n"
               "<!-- <script>commented()</script> <b onclick=\"hidden()\"> -->\n"
               "<style>p::after{content:\"<b onclick='css()'>\"}</style>\n"
               "</head><body><script>go()</script><p title=\"a > b onclick=x\" data-onclick>"
               "x</p><script>go()</script><textarea><b onclick=\"typed()\"></textarea>"
               "<SCRIPT>\r2</SCRIPT  ></body></html>\n");
  // The same kind of markup in a file that is not HTML: it is neither hashed nor refused for its
  // handler.
  folder.write("dist/notes.txt", "<script>not html()</script><b onclick=\"x()\">");

  const GeneratedTable table = generate_table(folder.path() / "dist", folder.path() / "out.cpp");

  // Newlines normalised to LF, duplicates listed once; scripts with a source,
  // comments and the text of style and textarea contribute none, and the
  // "onclick" inside them or inside an attribute value is no handler.
  EXPECT_EQ(table.hashes.at("/index.html"),
            (std::vector<std::string>{"'sha256-3smTKsMnFX9i0OGCm4n/7GAEzudwCR3kiBveN8jVUAk='",
                                      "'sha256-5KYv+PUboo5h+0+YAtGRPbwv5d/QxzHslP4YGnUaxRw='",
                                      "'sha256-kCSv90ewvHGK5blxNkGWfoCgvxu6azHCPqUBonYwcFo='"}));
  EXPECT_FALSE(table.hashes.contains("/notes.txt"));
}

TEST(MakePageTable, RefusesAnHtmlFileWithAnInlineEventHandler) {
  struct Case {
    std::string_view file;
    std::string_view markup;
    std::string_view named;
  };
  const Case cases[] = {
      {"index.html", "<button onclick=\"go()\">x</button>", "onclick on <button> (line 1)"},
      {"sub/page.htm", "<!DOCTYPE html>\n<p>\r\n<BODY ONLOAD=start()>",
       "onload on <body> (line 3)"},
      {"index.html", "<p title=\"a > b\" onkeydown='k()' onclick=c>",
       "onkeydown on <p> (line 1), onclick on <p> (line 1)"},
      {"index.html", "<template><svg><a onmouseover=\"h()\"/></svg></template>",
       "onmouseover on <a> (line 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    TemporaryFolder folder;
    // An acceptable page beside the bad one: a single bad file is enough to refuse the whole
    // folder.
    folder.write("dist/other.html", "<p>fine</p>");
    // write() returns the path of the new file, which the error message is expected to begin its
    // report with.
    const auto page = folder.write(std::filesystem::path("dist") / c.file, c.markup);
    const auto output = folder.path() / "out.cpp";
    const auto errors = folder.path() / "errors.txt";
    const std::string command = std::string(NOLVI_MAKE_PAGE_TABLE) + " '" +
                                (folder.path() / "dist").string() + "' '" + output.string() +
                                "' 2>'" + errors.string() + "'";

    EXPECT_NE(std::system(command.c_str()), 0);
    // No output file may remain, so a later build step cannot pick up a partial table.
    EXPECT_FALSE(std::filesystem::exists(output));
    const std::string message = read_text(errors);
    EXPECT_NE(message.find(page.string() + ": inline event handlers"), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
}

TEST(MakePageTable, FailsWithoutWritingForAMissingFolder) {
  TemporaryFolder folder;
  // The error text is not part of this check and is discarded; only the exit status and the
  // absence of an output file matter.
  const std::string command = std::string(NOLVI_MAKE_PAGE_TABLE) + " '" +
                              (folder.path() / "absent").string() + "' '" +
                              (folder.path() / "out.cpp").string() + "' 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.cpp"));
}

}  // namespace
}  // namespace nolvi
