// Build-time tool: turns every file of the front-end folder into the embedded
// page table, a generated C++ source defining nolvi::embedded_page_table().
//
//   make_page_table <front-end folder> <output .cpp>
//
// Each file is stored as one Brotli stream. For every HTML file the tool also
// lists the content-security-policy hashes of its inline script elements, which
// the page server sends so that exactly those may run. The policy allows no
// inline event handler: an HTML file with an on…= attribute in its markup fails
// the build, naming the file and the attribute.

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kBrotliQuality = BROTLI_MAX_QUALITY;
constexpr std::size_t kBytesPerLine = 16;

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes compress(const Bytes& input, const std::string& name) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) throw std::runtime_error(name + " is too large to compress");
  Bytes output(size);
  if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), input.data(), &size, output.data())) {
    throw std::runtime_error("Brotli could not compress " + name);
  }
  output.resize(size);

  // A table entry that does not decode would only show up at run time.
  Bytes check(input.size());
  std::size_t check_size = check.size();
  if (BrotliDecoderDecompress(output.size(), output.data(), &check_size, check.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      check_size != input.size() || check != input) {
    throw std::runtime_error("Brotli round trip failed for " + name);
  }
  return output;
}

// --- Content-security-policy hashes -------------------------------------------

std::string csp_hash(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum, digest, &digest_size);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, digest_size);
  std::string hash = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return hash;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The HTML parser turns CR LF and lone CR into LF before anything else, and the
// browser hashes what the parser produced.
std::string normalise_newlines(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

struct StartTag {
  std::string name;                     // lower case
  std::vector<std::string> attributes;  // names, lower case
  std::size_t end = 0;                  // just past the closing ">"
};

// Reads the start tag whose "<" is at `at`, following the HTML tokenizer's
// attribute rules closely enough for hand-written markup.
StartTag read_start_tag(std::string_view html, std::size_t at) {
  StartTag tag;
  std::size_t i = at + 1;
  const auto name_end = [&](char c) { return is_space(c) || c == '/' || c == '>'; };
  while (i < html.size() && !name_end(html[i])) tag.name.push_back(html[i++]);
  tag.name = lower_ascii(tag.name);

  while (i < html.size()) {
    while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size() || html[i] == '>') break;
    std::string attribute;
    do {
      attribute.push_back(html[i++]);
    } while (i < html.size() && !name_end(html[i]) && html[i] != '=');
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      // The value is skipped: a quoted one may hold ">" or white space.
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        i = close == std::string::npos ? html.size() : close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
      }
    }
    tag.attributes.push_back(lower_ascii(attribute));
  }
  tag.end = std::min(i + 1, html.size());
  return tag;
}

// Where the raw text of a script, style… element ends: at "</name" followed by
// white space, "/" or ">", compared without regard to case.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
  const std::string lower = lower_ascii(html);
  const std::string needle = "</" + std::string(name);
  for (std::size_t at = lower.find(needle, from); at != std::string::npos;
       at = lower.find(needle, at + 1)) {
    const std::size_t after = at + needle.size();
    if (after >= html.size() || is_space(html[after]) || html[after] == '/' || html[after] == '>') {
      return at;
    }
  }
  return html.size();
}

bool is_raw_text_element(std::string_view name) {
  static const std::vector<std::string_view> kRawText = {
      "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};
  return std::ranges::find(kRawText, name) != kRawText.end();
}

void add_unique(std::vector<std::string>& hashes, std::string hash) {
  if (std::ranges::find(hashes, hash) == hashes.end()) hashes.push_back(std::move(hash));
}

// An inline event handler of the static markup: the attribute, its element and
// the line it starts on.
struct Handler {
  std::string attribute;
  std::string element;
  std::size_t line = 0;
};

bool is_event_handler(std::string_view attribute) {
  return attribute.size() > 2 && attribute.starts_with("on");
}

std::string describe(const std::vector<Handler>& handlers) {
  std::string text;
  for (const Handler& handler : handlers) {
    if (!text.empty()) text += ", ";
    text += handler.attribute + " on <" + handler.element + "> (line " +
            std::to_string(handler.line) + ")";
  }
  return text;
}

// The hashes of every inline script element's text, in document order, each
// once. An on…= attribute anywhere in the markup is an error naming `file`.
std::vector<std::string> inline_script_hashes(std::string_view source, const std::string& file) {
  const std::string html = normalise_newlines(source);
  std::vector<std::string> hashes;
  std::vector<Handler> handlers;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string::npos) {
    const std::string_view rest = std::string_view(html).substr(i);
    if (rest.starts_with("<!--")) {
      const std::size_t close = html.find("-->", i + 4);
      i = close == std::string::npos ? html.size() : close + 3;
    } else if (rest.starts_with("<!") || rest.starts_with("<?") || rest.starts_with("</")) {
      const std::size_t close = html.find('>', i);
      i = close == std::string::npos ? html.size() : close + 1;
    } else if (rest.size() > 1 && is_ascii_letter(rest[1])) {
      const StartTag tag = read_start_tag(html, i);
      for (const std::string& attribute : tag.attributes) {
        if (!is_event_handler(attribute)) continue;
        const auto line = std::count(html.begin(), html.begin() + static_cast<long>(i), '\n');
        handlers.push_back({attribute, tag.name, static_cast<std::size_t>(line) + 1});
      }
      i = tag.end;
      if (is_raw_text_element(tag.name)) {
        const std::size_t close = find_end_tag(html, i, tag.name);
        const bool has_source = std::ranges::find(tag.attributes, "src") != tag.attributes.end();
        if (tag.name == "script" && !has_source) {
          add_unique(hashes, csp_hash(std::string_view(html).substr(i, close - i)));
        }
        i = close;
      }
    } else {
      ++i;
    }
  }
  if (!handlers.empty()) {
    throw std::runtime_error(file + ": inline event handlers, which the content security policy " +
                             "refuses: " + describe(handlers) +
                             "; give the element a data-action attribute instead");
  }
  return hashes;
}

// --- Output --------------------------------------------------------------------

// Octal escapes, unlike hex ones, cannot swallow the characters after them.
std::string cpp_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      literal.push_back(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal += escape;
    }
  }
  return literal + "\"";
}

struct TableFile {
  std::string key;
  Bytes stream;
  std::vector<std::string> hashes;
};

bool is_html_file(const fs::path& path) {
  const std::string extension = lower_ascii(path.extension().string());
  return extension == ".html" || extension == ".htm";
}

std::vector<TableFile> collect_files(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
  std::vector<TableFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
    const Bytes content = read_file(entry.path());
    TableFile file{key, compress(content, key), {}};
    if (is_html_file(entry.path())) {
      file.hashes = inline_script_hashes(
          std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
          entry.path().string());
    }
    files.push_back(std::move(file));
  }
  std::ranges::sort(files, {}, &TableFile::key);
  return files;
}

std::string generate_source(const std::vector<TableFile>& files) {
  std::ostringstream out;
  out << "// Generated by make_page_table at build time; do not edit.\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
      << "#include \"page_table.h\"\n\n"
      << "namespace nolvi {\nnamespace {\n\n";

  for (std::size_t n = 0; n < files.size(); ++n) {
    out << "// " << files[n].key << "\n";
    out << "constexpr std::uint8_t kStream" << n << "[] = {";
    const Bytes& stream = files[n].stream;
    for (std::size_t i = 0; i < stream.size(); ++i) {
      out << (i % kBytesPerLine == 0 ? "\n    " : " ") << static_cast<unsigned>(stream[i]) << ",";
    }
    out << "\n};\n";
    if (!files[n].hashes.empty()) {
      out << "constexpr std::string_view kHashes" << n << "[] = {\n";
      for (const std::string& hash : files[n].hashes)
        out << "    " << cpp_string_literal(hash) << ",\n";
      out << "};\n";
    }
    out << "\n";
  }

  if (files.empty()) {
    out << "constexpr std::span<const PageEntry> kEntries;\n";
  } else {
    out << "constexpr PageEntry kEntries[] = {\n";
    for (std::size_t n = 0; n < files.size(); ++n) {
      out << "    {" << cpp_string_literal(files[n].key) << ", kStream" << n << "},\n";
    }
    out << "};\n";
  }

  const bool any_hashes =
      std::ranges::any_of(files, [](const TableFile& file) { return !file.hashes.empty(); });
  if (any_hashes) {
    out << "constexpr PageHashes kPageHashes[] = {\n";
    for (std::size_t n = 0; n < files.size(); ++n) {
      if (files[n].hashes.empty()) continue;
      out << "    {" << cpp_string_literal(files[n].key) << ", kHashes" << n << "},\n";
    }
    out << "};\n";
  } else {
    out << "constexpr std::span<const PageHashes> kPageHashes;\n";
  }

  out << "\n}  // namespace\n\n"
      << "const PageTable& embedded_page_table() {\n"
      << "  static const PageTable table{kEntries, {}, kPageHashes};\n"
      << "  return table;\n"
      << "}\n\n"
      << "}  // namespace nolvi\n";
  return out.str();
}

void write_file_atomically(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_page_table <front-end folder> <output .cpp>\n";
    return 2;
  }
  try {
    write_file_atomically(argv[2], generate_source(collect_files(argv[1])));
  } catch (const std::exception& error) {
    std::cerr << "make_page_table: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
