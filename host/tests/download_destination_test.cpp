/*
 * Checks how a suggested download name becomes a file of its own. The name is cleaned to a single
 * leaf, numbered while taken, shortened to the length limit, and at last claimed by creating the
 * file. The naming rules are tested with a made-up exists callback; the reservation tests work on
 * disk in temporary folders, one of them with competing threads.
 */
#include "download_destination.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "temporary_folder.h"

namespace nolvi {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TemporaryFolder;

TEST(DownloadFolder, UsesTheSystemsFolderElseTheWorkingDirectory) {
  EXPECT_EQ(download_folder(fs::path("/home/u/Downloads"), "/work"), "/home/u/Downloads");
  EXPECT_EQ(download_folder(std::nullopt, "/work"), "/work");
  // An empty path counts as no folder, the same as nullopt.
  EXPECT_EQ(download_folder(fs::path(), "/work"), "/work");
}

TEST(SafeLeafName, KeepsOrdinaryNamesAndDefusesHostileOnes) {
  struct Case {
    std::string_view suggested;
    std::string_view expected;
  };
  // Separators, the backslash included, become underscores, so "../../x" ends as the single
  // component ".._.._x". Control characters vanish and outer blanks are trimmed; what is then
  // empty or nothing but dots becomes "download". The view with the zero byte needs its length of
  // 7, since a bare literal would end at the zero.
  const Case cases[] = {
      {"report.final.csv", "report.final.csv"},
      {"Untitled Document.nlx", "Untitled Document.nlx"},
      {"r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt",
       "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {".hidden", ".hidden"},
      {"  padded.txt \t", "padded.txt"},
      {"../../x", ".._.._x"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"/etc/passwd", "_etc_passwd"},
      {"a\nb\x7f.txt", "ab.txt"},
      {std::string_view("a\0b.txt", 7), "ab.txt"},
      {"\x01", "download"},
      {"", "download"},
      {"   ", "download"},
      {".", "download"},
      {"..", "download"},
      {"...", "download"},
      {" .. ", "download"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_leaf_name(c.suggested), c.expected) << ::testing::PrintToString(c.suggested);
  }
}

TEST(DownloadDestination, NumbersBeforeTheFirstDotWhileANameIsTaken) {
  struct Case {
    std::string_view suggested;
    std::set<std::string> taken;
    std::string_view expected;
  };
  // The number goes before the first dot, so in front of all of ".final.csv"; a name without a dot
  // gets it at the end. Cleaning comes before the check: ".." is asked about as "download", which
  // is taken, and yields "download (1)". A taken "data (1).csv" does not matter while "data.csv"
  // is free.
  const Case cases[] = {
      {"data.csv", {}, "data.csv"},
      {"data.csv", {"data.csv"}, "data (1).csv"},
      {"report.final.csv", {"report.final.csv"}, "report (1).final.csv"},
      {"Untitled Document.nlx",
       {"Untitled Document.nlx", "Untitled Document (1).nlx"},
       "Untitled Document (2).nlx"},
      {"README", {"README"}, "README (1)"},
      {"data.csv", {"data (1).csv"}, "data.csv"},
      {"../../x", {}, ".._.._x"},
      {"..", {"download"}, "download (1)"},
  };
  const fs::path folder = "/downloads";
  for (const Case& c : cases) {
    const auto exists = [&](const fs::path& path) {
      EXPECT_EQ(path.parent_path(), folder);
      return c.taken.contains(path.filename().string());
    };
    EXPECT_EQ(download_destination(folder, c.suggested, exists), folder / c.expected)
        << c.suggested;
  }
}

// Needed for multi-byte characters, which std::string(count, char) cannot repeat.
std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(DownloadDestination, ShortensTheStemToFitTheLongestLeafNameAtACharacterBoundary) {
  const std::string e_acute = "\xC3\xA9";        // 2 bytes
  const std::string sun = "\xE6\x97\xA5";        // 3 bytes
  const std::string emoji = "\xF0\x9F\x93\x84";  // 4 bytes
  struct Case {
    std::string suggested;
    int taken;  // how many of the first names asked about are taken
    std::string expected;
  };
  // Lengths are in bytes, with a limit of 255. ".txt" leaves 251 for the stem, " (1)" takes 4 more
  // and leaves 247, and " (10)" leaves 246. With 2-byte characters 251 rounds down to 125 * 2 =
  // 250; 3-byte ones give 83 * 3 = 249.
  const Case cases[] = {
      // Names that fit are left alone, up to the last byte.
      {std::string(251, 'a') + ".txt", 0, std::string(251, 'a') + ".txt"},
      {std::string(300, 'a') + ".txt", 0, std::string(251, 'a') + ".txt"},
      {std::string(300, 'a'), 0, std::string(255, 'a')},
      // A number makes room for itself, two digits included.
      {std::string(251, 'a') + ".txt", 1, std::string(247, 'a') + " (1).txt"},
      {std::string(300, 'a') + ".txt", 10, std::string(246, 'a') + " (10).txt"},
      {std::string(300, 'a'), 2, std::string(251, 'a') + " (2)"},
      // A character is never split: the cut moves back to where it starts.
      {repeat(e_acute, 200) + ".txt", 0, repeat(e_acute, 125) + ".txt"},
      {repeat(sun, 100) + ".csv", 0, repeat(sun, 83) + ".csv"},
      {repeat(emoji, 70) + ".nlx", 1, repeat(emoji, 61) + " (1).nlx"},
      {"a" + repeat(sun, 100) + ".csv", 0, "a" + repeat(sun, 83) + ".csv"},
      // Bytes that are no character (stray continuation bytes) are cut where they stand, never
      // back to an empty name.
      {std::string(300, '\x80') + ".txt", 0, std::string(251, '\x80') + ".txt"},
      {"a" + std::string(300, '\x80'), 1, "a" + std::string(250, '\x80') + " (1)"},
      // The extension, from the first ".", is kept whole.
      {std::string(250, 'a') + ".tar.gz", 0, std::string(248, 'a') + ".tar.gz"},
      {"a" + std::string(200, 'b') + "." + std::string(100, 'c'), 1,
       "a" + std::string(149, 'b') + " (1)." + std::string(100, 'c')},
      // An extension too long to leave any stem: the last part is kept, else
      // the name is cut at its end.
      {"a." + std::string(300, 'b') + ".csv", 0, "a." + std::string(249, 'b') + ".csv"},
      {"a." + std::string(300, 'b'), 1, "a." + std::string(249, 'b') + " (1)"},
      {"." + std::string(300, 'h'), 0, "." + std::string(254, 'h')},
  };
  const fs::path folder = "/downloads";
  for (const Case& c : cases) {
    int asked = 0;
    // Says taken for the first c.taken questions, whatever the name. With 10, the plain name and
    // (1) to (9) are refused and (10) is free.
    const auto exists = [&](const fs::path&) { return asked++ < c.taken; };
    const std::string leaf = download_destination(folder, c.suggested, exists).filename();
    EXPECT_EQ(leaf, c.expected) << c.suggested.size() << " bytes: " << c.suggested;
    EXPECT_LE(leaf.size(), kLongestLeafName);
  }
}

TEST(ReserveDownloadDestination, CreatesTheNameAndNeverTouchesWhatExists) {
  TemporaryFolder folder;
  // Sets up three kinds of obstacle: a file with content, a folder, and a link whose target does
  // not exist. An existence test that follows links would report the last one as free.
  const fs::path existing = folder.write("data.csv", "keep me");
  fs::create_directory(folder.path() / "notes.txt");
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "link.txt");

  std::string error;
  EXPECT_EQ(reserve_download_destination(folder.path(), "data.csv", &error),
            folder.path() / "data (1).csv");
  // The same request moves on to (2) because the call before it left data (1).csv on disk as an
  // empty file.
  EXPECT_EQ(reserve_download_destination(folder.path(), "data.csv", &error),
            folder.path() / "data (2).csv");
  EXPECT_EQ(reserve_download_destination(folder.path(), "notes.txt", &error),
            folder.path() / "notes (1).txt");
  EXPECT_EQ(reserve_download_destination(folder.path(), "link.txt", &error),
            folder.path() / "link (1).txt");

  EXPECT_EQ(read_text(existing), "keep me");
  EXPECT_TRUE(fs::is_directory(folder.path() / "notes.txt"));
  EXPECT_FALSE(fs::exists(folder.path() / "nowhere")) << "a dangling link is not followed";
  EXPECT_EQ(fs::file_size(folder.path() / "data (1).csv"), 0u);
  EXPECT_EQ(error, "");
}

TEST(ReserveDownloadDestination, RacingReservationsEachGetTheirOwnFile) {
  TemporaryFolder folder;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 25;
  std::vector<std::vector<fs::path>> reserved(kThreads);
  {
    // The inner scope joins the jthreads at its end, so reserved is complete before it is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop goes on changing it; each thread appends to its own vector,
      // so no lock is needed.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          std::string error;
          if (auto path = reserve_download_destination(folder.path(), "same.txt", &error)) {
            reserved[t].push_back(*path);
          }
        }
      });
    }
  }
  std::set<fs::path> distinct;
  for (const auto& paths : reserved) distinct.insert(paths.begin(), paths.end());
  // A path handed out twice would collapse in the set and leave fewer than 8 * 25 = 200. The plain
  // name and the numbers 1 to 199 make up that 200.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_TRUE(distinct.contains(folder.path() / "same.txt"));
  EXPECT_TRUE(distinct.contains(folder.path() / "same (199).txt"));
}

TEST(ReserveDownloadDestination, AnUnwritableFolderGivesNothingAndTheReason) {
  TemporaryFolder folder;
  const fs::path not_a_folder = folder.write("file", "x");
  struct Case {
    fs::path folder;
    std::string_view reason;
  };
  // We run as root, which ignores permission bits, so unwritable folders are
  // ones that do not exist or are not folders.
  for (const Case& c : {Case{folder.path() / "missing", "No such file or directory"},
                        Case{not_a_folder, "Not a directory"}}) {
    std::string error;
    EXPECT_EQ(reserve_download_destination(c.folder, "a.txt", &error), std::nullopt);
    // The two folders fail for different reasons, so the text has to come from the actual failure.
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(read_text(not_a_folder), "x");
}

TEST(ReserveDownloadDestination, ANameTooLongForTheFileSystemIsShortenedToFit) {
  TemporaryFolder folder;
  const std::string suggested = std::string(300, 'a') + ".txt";
  std::string error;
  const auto first = reserve_download_destination(folder.path(), suggested, &error);
  // The first call left its file behind, so the second must cut 4 more bytes to fit " (1)": 251
  // becomes 247.
  const auto second = reserve_download_destination(folder.path(), suggested, &error);
  EXPECT_EQ(error, "");
  // Both results are dereferenced below, which needs them to hold a value.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->filename(), std::string(251, 'a') + ".txt");
  EXPECT_EQ(second->filename(), std::string(247, 'a') + " (1).txt");
  EXPECT_TRUE(fs::exists(*first) && fs::exists(*second));
}

}  // namespace
}  // namespace nolvi
