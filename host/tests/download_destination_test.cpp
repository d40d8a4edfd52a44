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
  EXPECT_EQ(download_folder(fs::path(), "/work"), "/work");
}

TEST(SafeLeafName, KeepsOrdinaryNamesAndDefusesHostileOnes) {
  struct Case {
    std::string_view suggested;
    std::string_view expected;
  };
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

TEST(ReserveDownloadDestination, CreatesTheNameAndNeverTouchesWhatExists) {
  TemporaryFolder folder;
  const fs::path existing = folder.write("data.csv", "keep me");
  fs::create_directory(folder.path() / "notes.txt");
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "link.txt");

  std::string error;
  EXPECT_EQ(reserve_download_destination(folder.path(), "data.csv", &error),
            folder.path() / "data (1).csv");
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
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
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
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_TRUE(distinct.contains(folder.path() / "same.txt"));
  EXPECT_TRUE(distinct.contains(folder.path() / "same (199).txt"));
}

TEST(ReserveDownloadDestination, AnUnwritableFolderOrNameGivesNothingAndTheReason) {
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
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(read_text(not_a_folder), "x");

  std::string error;
  EXPECT_EQ(reserve_download_destination(folder.path(), std::string(300, 'a') + ".txt", &error),
            std::nullopt);
  EXPECT_EQ(error, "File name too long");
}

}  // namespace
}  // namespace nolvi
